// CDIB::ScaleDIB: each axis reduces (area average), enlarges (weighted
// interpolation) or keeps its size, and the four combinations of the two
// axes are walked separately. Rows are memory rows, bottom row first, so
// "the next row" is the row above in the picture.
#include <cstring>

#include "prettyui/AxisTable.h"
#include "prettyui/DIB.h"

namespace PrettyUI {

namespace {

using Mode = AxisTable::Mode;

// Source pixels are four bytes each, and rows follow each other with no padding, so one row is
// width * 4 bytes.
struct SourcePixels {
    const BYTE* bits;
    int width;
    int height;

    const BYTE* At(int column, int row) const {
        // Works in size_t so that large pictures do not overflow int. Example: column 2, row 1,
        // width 10 gives (10 + 2) * 4 = 48.
        return bits + (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * 4;
    }
};

// A weighted sum of pixels over all four bytes. 64 bits, since a large
// reduction sums more than 2^32.
class Accumulator {
public:
    // A pixel that stands in for one beyond the edge counts with its fourth
    // byte as 0.
    void Add(const BYTE* pixel, uint64_t weight, bool standIn = false) {
        for (int c = 0; c < 3; ++c) m_sum[c] += pixel[c] * weight;
        if (!standIn) m_sum[3] += pixel[3] * weight;
        m_total += weight;
    }
    void Store(BYTE* pixel) const {
        // Integer division rounds down. Example: 100 with weight 3 and 200 with weight 1 give (300
        // + 200) / 4 = 125.
        for (int c = 0; c < 4; ++c) pixel[c] = static_cast<BYTE>(m_sum[c] / m_total);
    }

private:
    uint64_t m_sum[4] = {};
    uint64_t m_total = 0;
};

// A source pixel blended with its neighbour towards `nextColumn`/`nextRow`
// (each 0 or 1); at the last column or row the pixel itself.
void Interpolate(const SourcePixels& source, int column, int row, int nextColumn, int nextRow,
                 const AxisTable::Blend& blend, BYTE* out) {
    const BYTE* pixel = source.At(column, row);
    // Beyond the last column or row there is no neighbour, so the pixel is copied as it is, fourth
    // byte included.
    if (column + nextColumn >= source.width || row + nextRow >= source.height) {
        std::memcpy(out, pixel, 4);
        return;
    }
    Accumulator value;
    value.Add(pixel, blend.wThis);
    value.Add(source.At(column + nextColumn, row + nextRow), blend.wNext);
    value.Store(out);
}

// Builds one AxisTable per axis from the source and target lengths. Run then fills the target row
// by row, choosing each pixel's method from the two axes' modes.
class Scaler {
public:
    Scaler(const SourcePixels& source, BYTE* target, int width, int height)
        : m_source(source),
          m_target(target),
          m_width(width),
          m_height(height),
          m_columns(source.width, width),
          m_rows(source.height, height) {}

    void Run() {
        // With no reducing axis, each pixel blends up to four source pixels. With only reducing or
        // kept axes, it takes an area average. With one axis of each kind, the enlarging axis
        // interpolates inside each source line that the reducing axis averages.
        const bool reduces = m_columns.GetMode() == Mode::Reduce || m_rows.GetMode() == Mode::Reduce;
        const bool enlarges = m_columns.GetMode() == Mode::Enlarge || m_rows.GetMode() == Mode::Enlarge;
        for (int row = 0; row < m_height; ++row) {
            for (int column = 0; column < m_width; ++column) {
                // The target has the same packed layout as the source and the same bottom-first
                // row order.
                BYTE* out = m_target + (static_cast<size_t>(row) * m_width + column) * 4;
                if (!reduces) {
                    Bilinear(column, row, out);
                } else if (!enlarges) {
                    Area(column, row, out);
                } else if (m_columns.GetMode() == Mode::Enlarge) {
                    ColumnsEnlargeRowsReduce(column, row, out);
                } else {
                    ColumnsReduceRowsEnlarge(column, row, out);
                }
            }
        }
    }

private:
    void Bilinear(int column, int row, BYTE* out) const {
        const AxisTable::Blend& x = m_columns.BlendOf(column);
        const AxisTable::Blend& y = m_rows.BlendOf(row);
        const bool lastColumn = x.index + 1 >= m_source.width;
        const bool lastRow = y.index + 1 >= m_source.height;
        const BYTE* pixel = m_source.At(x.index, y.index);
        const BYTE* right = lastColumn ? pixel : m_source.At(x.index + 1, y.index);
        const BYTE* next = lastRow ? pixel : m_source.At(x.index, y.index + 1);
        // At the last row the diagonal falls back to `right`, and at the last column to `next`. At
        // the corner all four are the same pixel.
        const BYTE* diagonal = lastRow ? right : lastColumn ? next : m_source.At(x.index + 1, y.index + 1);
        Accumulator sum;
        sum.Add(pixel, uint64_t{x.wThis} * y.wThis);
        // Duplicated edge pixels add colour but count their fourth byte as 0.
        sum.Add(right, uint64_t{x.wNext} * y.wThis, lastColumn);
        sum.Add(next, uint64_t{x.wThis} * y.wNext, lastRow);
        sum.Add(diagonal, uint64_t{x.wNext} * y.wNext, lastColumn || lastRow);
        sum.Store(out);
    }

    void Area(int column, int row, BYTE* out) const {
        Accumulator sum;
        for (const AxisTable::Share& y : m_rows.Group(row)) {
            for (const AxisTable::Share& x : m_columns.Group(column)) {
                // The product is shifted down 4 bits. Store divides by the summed weights, so this
                // common factor cancels except for the rounding down of each product.
                sum.Add(m_source.At(x.index, y.index), (uint64_t{y.weight} * x.weight) >> 4);
            }
        }
        sum.Store(out);
    }

    void ColumnsEnlargeRowsReduce(int column, int row, BYTE* out) const {
        const AxisTable::Blend& x = m_columns.BlendOf(column);
        Accumulator sum;
        for (const AxisTable::Share& y : m_rows.Group(row)) {
            BYTE value[4];
            // Each source row of the group is first blended across columns, then these results are
            // averaged by the row weights.
            Interpolate(m_source, x.index, y.index, 1, 0, x, value);
            sum.Add(value, y.weight);
        }
        sum.Store(out);
    }

    void ColumnsReduceRowsEnlarge(int column, int row, BYTE* out) const {
        const AxisTable::Blend& y = m_rows.BlendOf(row);
        Accumulator sum;
        for (const AxisTable::Share& x : m_columns.Group(column)) {
            BYTE value[4];
            // Each source column of the group is blended with the row above it in the picture,
            // then averaged by the column weights.
            Interpolate(m_source, x.index, y.index, 0, 1, y, value);
            sum.Add(value, x.weight);
        }
        sum.Store(out);
    }

    SourcePixels m_source;
    BYTE* m_target;
    int m_width;
    int m_height;
    AxisTable m_columns;
    AxisTable m_rows;
};

}  // namespace

bool CDIB::ScaleDIB(const CDIB* source) {
    // Fails without touching the target when either picture has no pixel buffer.
    if (!source || !source->m_pBits || !m_pBits) return false;
    if (source->m_nWidth == m_nWidth && source->m_nHeight == m_nHeight) {
        // At equal size the pixels are copied unchanged; memmove also allows `source` to be this
        // same picture.
        std::memmove(m_pBits, source->m_pBits, static_cast<size_t>(m_nWidth) * m_nHeight * 4);
        return true;
    }
    Scaler({source->m_pBits, source->m_nWidth, source->m_nHeight}, m_pBits, m_nWidth, m_nHeight).Run();
    return true;
}

}  // namespace PrettyUI
