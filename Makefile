# The entry points of the README. Each installs what is missing first.
# Compiles at once: two per core as far as memory allows (scripts/build-jobs says why).
JOBS ?= $(shell bash scripts/build-jobs)
# Most tests spend their time waiting (for background work to settle, for a child process), not computing: several
# run per core. On two cores of a loaded machine the Qt layers' tests took a quarter of the time at three per core.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 4 )))
TEST_BUILD ?= build/test
RELEASE_BUILD ?= build/release
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= plist diff glyphs-file glyphs-package xml-plist glif coded-forms changeset paths git-repository ignore-rules
RELEASE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUORVEL_SANITIZE=OFF

.PHONY: deps test run bench fuzz tsan
TSAN_BUILD ?= build/tsan

deps:
	bash scripts/install-deps

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer. Line tables (-g1) are all the sanitizers'
# reports need, and -Og keeps them fast while costing half the compile time of -O1 with full debug information.
test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -Og" \
		-DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=ON -DQUORVEL_WARNINGS_AS_ERRORS=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(TEST_JOBS)

# The host application with the plug-ins of this tree. FONT=<path> opens that font; without it, a sample
# repository made from the shared Anton history in the user's data folder.
run: deps
	cmake -S . -B $(RELEASE_BUILD) $(RELEASE_FLAGS) -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	bash scripts/run-host $(RELEASE_BUILD)/host/shell/app/quorvel-host $(FONT)

# The benchmarks (Google Benchmark flags in BENCH_ARGS).
bench: deps
	cmake -S . -B $(RELEASE_BUILD) $(RELEASE_FLAGS) -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target quorvel-bench
	$(RELEASE_BUILD)/bench/quorvel-bench $(BENCH_ARGS)

# Every fuzz target for FUZZ_SECONDS on all cores, one after the other (clang, libFuzzer). Seeds come from the shared
# fixtures; what the corpus grows stays in $(FUZZ_BUILD)/corpus, every crash, hang or broken oracle in
# $(FUZZ_BUILD)/findings/<target>/ (keep each, made small, in fuzz/regressions/<target>/ once fixed).
fuzz: deps
	CXX=clang++ CC=clang cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DQUORVEL_FUZZ=ON -DQUORVEL_SANITIZE=OFF -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix quorvel-fuzz-,$(FUZZ_TARGETS))
	python3 fuzz/make-corpus.py $(FUZZ_BUILD)/corpus
	for target in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/findings/$$target && \
		QT_QPA_PLATFORM=offscreen $(FUZZ_BUILD)/fuzz/quorvel-fuzz-$$target $(FUZZ_BUILD)/corpus/$$target \
			-dict=fuzz/dictionaries/$$(sed -n "s/^$$target=//p" fuzz/dictionaries/targets) \
			-max_total_time=$(FUZZ_SECONDS) -fork=$$(nproc) -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
			-timeout=10 -rss_limit_mb=2048 -max_len=131072 -artifact_prefix=$(FUZZ_BUILD)/findings/$$target/ \
			|| exit 1; \
	done

# The tests of the Git coordinator, the plug-in core, the working copy, the palette and the plug-in under
# ThreadSanitizer, in a build of its own (it excludes AddressSanitizer); TSAN_TESTS names other test targets (their
# paths below the build folder). scripts/run-tsan applies
# the suppressions and fails on any race in this project's code.
TSAN_TESTS ?= Quorvel/coordinator/quorvel-coordinator-tests Quorvel/core/quorvel-core-tests \
	Quorvel/working-copy/quorvel-working-copy-tests Quorvel/palette/quorvel-palette-tests \
	Quorvel/plugin/quorvel-plugin-tests
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DQUORVEL_TSAN=ON -DQUORVEL_SANITIZE=OFF -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(notdir $(TSAN_TESTS))
	bash scripts/run-tsan $(addprefix $(TSAN_BUILD)/,$(TSAN_TESTS))
