#include "prettyui/AxisTable.h"

#include <algorithm>
#include <cmath>

namespace PrettyUI {

AxisTable::AxisTable(int source, int destination)
    : m_mode(destination < source   ? Mode::Reduce
             : destination > source ? Mode::Enlarge
                                    : Mode::Same) {
    switch (m_mode) {
        case Mode::Reduce:
            BuildReduce(source, destination);
            break;
        case Mode::Enlarge:
            BuildEnlarge(source, destination);
            break;
        case Mode::Same:
            BuildSame(source);
            break;
    }
}

// An area average to 1/16 pixel: a source pixel that straddles the boundary
// of two groups is shared between them, the shares adding up to 16.
void AxisTable::BuildReduce(int source, int destination) {
    std::vector<int> index(static_cast<size_t>(source));
    std::vector<uint32_t> weight(index.size());
    const double ratio = static_cast<double>(source) / destination;
    double room = ratio;
    int group = 0;
    for (size_t i = 0; i < index.size(); ++i) {
        room -= 1;
        // Rounding can let the last pixel seem to spill past the last group;
        // it then belongs wholly to that group.
        if (room < 0 && group + 1 < destination) {
            ++group;
            weight[i] = static_cast<uint32_t>(-room * 16);
            room += ratio;
        } else {
            weight[i] = 16;
        }
        index[i] = group;
    }
    m_groupStart.push_back(0);
    for (size_t i = 0; i < index.size(); ++i) {
        m_shares.push_back({static_cast<int>(i), weight[i]});
        if (i + 1 < index.size() && index[i + 1] == index[i]) continue;
        // The group ends here; the pixel that starts the next one lends the
        // rest of its share to this one.
        if (i + 1 < index.size()) m_shares.push_back({static_cast<int>(i + 1), 16 - weight[i + 1]});
        m_groupStart.push_back(m_shares.size());
    }
}

// The nearer source pixel weighs more than in linear interpolation.
void AxisTable::BuildEnlarge(int source, int destination) {
    const double step = static_cast<double>(source - 1) / (destination - 1);
    double position = 0.0;
    for (int j = 0; j < destination; ++j, position += step) {
        const double f = position - std::floor(position);
        m_blends.push_back({std::min(static_cast<int>(position), source - 1),
                            static_cast<uint32_t>(std::pow(1 - f, 1.5) * 256),
                            static_cast<uint32_t>(std::pow(f, 1.5) * 256)});
    }
}

void AxisTable::BuildSame(int size) {
    m_groupStart.push_back(0);
    for (int i = 0; i < size; ++i) {
        m_shares.push_back({i, 16});
        m_groupStart.push_back(m_shares.size());
        m_blends.push_back({i, 1, 0});
    }
}

std::span<const AxisTable::Share> AxisTable::Group(int destination) const {
    const size_t group = std::min(static_cast<size_t>(destination), m_groupStart.size() - 2);
    return {m_shares.data() + m_groupStart[group], m_shares.data() + m_groupStart[group + 1]};
}

}  // namespace PrettyUI
