#pragma once

// Private to host/: resolving components into outlines, bounded and remembered. A glyph may use itself, directly
// or through others, and a chain of glyphs each using the next twice doubles the work per level; so a resolution
// refuses a layer that is already being resolved further up, anything deeper than `maximumDepth`, and more than
// `maximumResolutions` component layers drawn for one outermost request. What is refused draws nothing.
//
// Within one outermost request each layer's outline is resolved once and remembered in the layer's own
// coordinates (the caller applies the component's transform), so a layer drawn by many components costs one
// resolution. A remembered outline is one whose resolution refused nothing: it is the same wherever it is drawn.
// It is taken again only where resolving it afresh would refuse nothing either (its component layers fit the
// remaining bound, its depth the remaining depth), so the bound still counts every component layer drawn and the
// results are those of resolving every component afresh.
//
//     auto path = ComponentResolution::resolved<QPainterPath>(owner, target, ComponentResolution::Outline::closed,
//                                                             [&] { return target->bezierPath(); });
//     if (!path) return {};

#include <algorithm>
#include <any>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::host {

class GSLayer;

class ComponentResolution {
public:
    static constexpr std::size_t maximumDepth = 32;
    static constexpr std::size_t maximumResolutions = 1000; // real composites resolve a few dozen

    /// The kinds of outline a request resolves; each is remembered apart.
    enum class Outline { closed, open, decomposed };

    /// `resolve()`, the `outline` of `target` (drawn by a component of `owner`) in `target`'s coordinates, or the
    /// same result remembered by this request; `std::nullopt` when the resolution is refused. The outermost call
    /// also counts `owner` as in progress, and the memo lives until it returns.
    template <class Result, class Resolve>
    [[nodiscard]] static std::optional<Result> resolved(const GSLayer* owner, const GSLayer* target, Outline outline,
                                                        Resolve&& resolve) {
        Request request(owner);
        auto& state = current();
        const std::size_t depth = state.chain.size();
        if (std::find(state.chain.begin(), state.chain.end(), target) != state.chain.end()) {
            ++state.refusals;
            return std::nullopt;
        }
        const Key key{target, outline};
        if (auto found = state.memo.find(key); found != state.memo.end()) {
            const Remembered& remembered = found->second;
            if (depth + remembered.height <= maximumDepth &&
                state.resolutions + remembered.layers <= maximumResolutions) {
                state.resolutions += remembered.layers;
                state.deepest = std::max(state.deepest, depth + 1 + remembered.height);
                return std::any_cast<const Result&>(remembered.result);
            }
        }
        if (depth > maximumDepth || state.resolutions >= maximumResolutions) {
            ++state.refusals;
            return std::nullopt;
        }
        const std::size_t resolutionsBefore = state.resolutions;
        const std::size_t refusalsBefore = state.refusals;
        const std::size_t deepestBefore = state.deepest;
        ++state.resolutions;
        state.deepest = depth + 1;
        std::optional<Result> result;
        {
            Entered entered(state, target);
            result.emplace(std::forward<Resolve>(resolve)());
        }
        if (state.refusals == refusalsBefore) {
            state.memo.insert_or_assign(
                key, Remembered{*result, state.resolutions - resolutionsBefore, state.deepest - (depth + 1)});
        }
        state.deepest = std::max(deepestBefore, state.deepest);
        return result;
    }

private:
    using Key = std::pair<const GSLayer*, Outline>;
    struct Remembered {
        std::any result;
        std::size_t layers = 0; // component layers drawn, this one included
        std::size_t height = 0; // levels of components below this one
    };
    struct State {
        std::vector<const GSLayer*> chain;
        std::size_t resolutions = 0;
        std::size_t refusals = 0;
        std::size_t deepest = 0; // the longest chain reached
        std::map<Key, Remembered> memo;
    };
    static State& current() {
        thread_local State state;
        return state;
    }

    /// The outermost request starts from an empty state and leaves one.
    class Request {
    public:
        explicit Request(const GSLayer* owner) {
            auto& state = current();
            if (state.chain.empty()) {
                state.chain.push_back(owner);
                outermost_ = true;
            }
        }
        ~Request() {
            if (outermost_) {
                current() = State();
            }
        }
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

    private:
        bool outermost_ = false;
    };

    class Entered {
    public:
        Entered(State& state, const GSLayer* target) : state_(state) { state_.chain.push_back(target); }
        ~Entered() { state_.chain.pop_back(); }
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;

    private:
        State& state_;
    };
};

} // namespace quorvel::host
