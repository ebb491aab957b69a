# The two entry points of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
TEST_BUILD ?= build/test
RELEASE_BUILD ?= build/release

.PHONY: deps test run bench configure-test configure-release

deps:
	bash scripts/install-deps

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# The optimised build; until the host application exists, the program is the benchmark suite.
run: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
		-DQUORVEL_SANITIZE=OFF -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target quorvel-bench
	$(RELEASE_BUILD)/bench/quorvel-bench $(BENCH_ARGS)
