#pragma once

// Private to host/: the bound on resolving components into outlines. A glyph may use itself, directly or through
// others, and a chain of glyphs each using the next twice doubles the work per level; so a resolution refuses a
// layer that is already being resolved further up, anything deeper than `maximumDepth`, and more than
// `maximumResolutions` component layers for one outermost request. What is refused draws nothing.
//
//     ComponentResolution entered(owner, target);
//     if (!entered) return {};

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorvel::host {

class GSLayer;

class ComponentResolution {
public:
    static constexpr std::size_t maximumDepth = 32;
    static constexpr std::size_t maximumResolutions = 1000; // real composites resolve a few dozen

    /// Enters `target`, drawn by a component of `owner`; the outermost entry also counts `owner` as in progress.
    ComponentResolution(const GSLayer* owner, const GSLayer* target) {
        auto& state = current();
        if (state.chain.empty()) {
            state.resolutions = 0;
            state.chain.push_back(owner);
            outermost_ = true;
        }
        if (state.chain.size() > maximumDepth || state.resolutions >= maximumResolutions ||
            std::find(state.chain.begin(), state.chain.end(), target) != state.chain.end()) {
            return;
        }
        ++state.resolutions;
        state.chain.push_back(target);
        entered_ = true;
    }
    ~ComponentResolution() {
        auto& state = current();
        if (entered_) {
            state.chain.pop_back();
        }
        if (outermost_) {
            state.chain.clear();
        }
    }
    ComponentResolution(const ComponentResolution&) = delete;
    ComponentResolution& operator=(const ComponentResolution&) = delete;

    explicit operator bool() const noexcept { return entered_; }

private:
    struct State {
        std::vector<const GSLayer*> chain;
        std::size_t resolutions = 0;
    };
    static State& current() {
        thread_local State state;
        return state;
    }
    bool entered_ = false;
    bool outermost_ = false;
};

} // namespace quorvel::host
