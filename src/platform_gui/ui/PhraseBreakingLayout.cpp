#include "PhraseBreakingLayout.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>

#include "platform_gui/gdi/LineBreaks.h"

namespace platform::gui {
namespace {

// The last break before `end` in the block's text that is not inside a Thai
// phrase and comes after `start`; -1 when there is none.
qsizetype phraseBreakBefore(const QString& text, qsizetype start, qsizetype end) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype found = -1;
    breaks.setPosition(start);
    for (qsizetype at = breaks.toNextBoundary(); at != -1 && at < end; at = breaks.toNextBoundary())
        if (!insideThaiPhrase(text, at)) found = at;
    return found;
}

}  // namespace

PhraseBreakingLayout::PhraseBreakingLayout(QTextDocument* document, QPaintDevice* device)
    : QAbstractTextDocumentLayout(document) {
    setPaintDevice(device);
    layOut();
}

PhraseBreakingLayout::~PhraseBreakingLayout() {
    delete copy_.data();
}

void PhraseBreakingLayout::documentChanged(int, int, int) {
    layOut();
}

void PhraseBreakingLayout::layOut() {
    QTextDocument* const document = this->document();
    const QSizeF before = copy_ ? copy_->documentLayout()->documentSize() : QSizeF();
    // The copy asks the document for its pictures, and so the view: it
    // loads nothing by itself. Copying asks this layout about the
    // document's blocks, which the old copy answers.
    QTextDocument* const copy = document->clone(document);
    delete copy_.data();
    copy_ = copy;
    copy_->documentLayout()->setPaintDevice(paintDevice());
    copy_->setPageSize(document->pageSize());
    added_.clear();
    breakPhrases();
    const QSizeF size = copy_->documentLayout()->documentSize();
    if (size != before) emit documentSizeChanged(size);
    emit update();
}

void PhraseBreakingLayout::breakPhrases() {
    QTextDocument& copy = *copy_;
    // Each pass ends the first such line of every block (blocks are laid
    // out apart) and lays the copy out again; a block has far fewer lines
    // than this.
    for (int pass = 0; pass < 1000; ++pass) {
        copy.documentLayout()->documentSize();
        std::vector<int> breaks;
        for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            const QString text = block.text();
            for (int i = 0; layout && i + 1 < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qsizetype end = line.textStart() + line.textLength();
                if (!insideThaiPhrase(text, end)) continue;
                const qsizetype at = phraseBreakBefore(text, line.textStart(), end);
                if (at <= line.textStart()) continue;
                breaks.push_back(block.position() + static_cast<int>(at));
                break;
            }
        }
        if (breaks.empty()) return;
        // From the end, so that each position is still where it was found.
        QTextCursor cursor(&copy);
        for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) {
            cursor.setPosition(*it);
            cursor.insertText(QString(QChar::LineSeparator));
            for (int& separator : added_)
                if (separator >= *it) ++separator;
            added_.insert(std::upper_bound(added_.begin(), added_.end(), *it), *it);
        }
    }
}

int PhraseBreakingLayout::toCopy(int position) const {
    for (const int separator : added_) {
        if (separator > position) break;
        ++position;
    }
    return position;
}

void PhraseBreakingLayout::draw(QPainter* painter, const PaintContext& context) {
    copy_->documentLayout()->draw(painter, context);
}

int PhraseBreakingLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const int at = copy_->documentLayout()->hitTest(point, accuracy);
    if (at < 0) return at;
    return at - static_cast<int>(std::lower_bound(added_.begin(), added_.end(), at) - added_.begin());
}

int PhraseBreakingLayout::pageCount() const {
    return copy_->documentLayout()->pageCount();
}

QSizeF PhraseBreakingLayout::documentSize() const {
    return copy_->documentLayout()->documentSize();
}

QRectF PhraseBreakingLayout::frameBoundingRect(QTextFrame* frame) const {
    QTextFrame* const copied =
        frame == document()->rootFrame() ? copy_->rootFrame() : copy_->frameAt(toCopy(frame->firstPosition()));
    return copied ? copy_->documentLayout()->frameBoundingRect(copied) : QRectF();
}

QRectF PhraseBreakingLayout::blockBoundingRect(const QTextBlock& block) const {
    // The separators end lines, not blocks: the copy has the same blocks.
    return copy_->documentLayout()->blockBoundingRect(copy_->findBlockByNumber(block.blockNumber()));
}

}  // namespace platform::gui
