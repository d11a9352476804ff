#pragma once
// The layout of an HTML view's document that holds Thai. Qt ends lines
// wherever the Thai dictionary finds a word, which parts phrases a Thai
// writer keeps together (see LineBreaks.h). This layout lays out a copy of
// the document in which such lines end at the phrase's start, and draws and
// measures that copy: the breaks live in the layout only, so the document's
// text, which is what is read or copied from the view, stays as given.
// Internal to the windows layer.
#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QTextDocument>
#include <vector>

namespace platform::gui {

class PhraseBreakingLayout final : public QAbstractTextDocumentLayout {
public:
    PhraseBreakingLayout(QTextDocument* document, QPaintDevice* device);
    ~PhraseBreakingLayout() override;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layOut();
    void breakPhrases();
    int toCopy(int position) const;

    // A child of the document, which it asks for its pictures.
    QPointer<QTextDocument> copy_;
    // The line separators the copy holds and the document does not, at
    // their places in the copy, in ascending order.
    std::vector<int> added_;
};

}  // namespace platform::gui
