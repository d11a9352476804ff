#pragma once
// How one axis of a resampling (columns or memory rows) maps destination
// pixels to source pixels, built once before the pixels are walked.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace PrettyUI {

class AxisTable {
public:
    enum class Mode { Same, Reduce, Enlarge };

    // A source pixel and its share of a destination pixel, in sixteenths.
    struct Share {
        int index;
        uint32_t weight;
    };
    // A destination pixel between source pixels `index` and `index + 1`.
    struct Blend {
        int index;
        uint32_t wThis;
        uint32_t wNext;
    };

    // Both sizes at least 1.
    AxisTable(int source, int destination);

    Mode GetMode() const { return m_mode; }
    // The group of a destination pixel when the axis reduces; a single
    // source pixel with the full share when it keeps its size.
    std::span<const Share> Group(int destination) const;
    // Where a destination pixel lies when the axis enlarges; the source
    // pixel of the same number with wThis 1 and wNext 0 when it keeps its size.
    const Blend& BlendOf(int destination) const { return m_blends[static_cast<size_t>(destination)]; }

private:
    void BuildReduce(int source, int destination);
    void BuildEnlarge(int source, int destination);
    void BuildSame(int size);

    Mode m_mode;
    std::vector<Share> m_shares;
    std::vector<size_t> m_groupStart;  // one more than the groups
    std::vector<Blend> m_blends;
};

}  // namespace PrettyUI
