#include "HtmlViewControl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <vector>

#include "HostWidget.h"
#include "PhraseBreakingLayout.h"
#include "SystemMetrics.h"
#include "platform/files/FileApi.h"
#include "platform_gui/gdi/Blits.h"
#include "platform_gui/gdi/CDC.h"
#include "platform_gui/gdi/Fonts.h"
#include "platform_gui/resources/ResourceUrl.h"

namespace platform::gui {
namespace {

namespace fs = std::filesystem;

constexpr int kBorder = 2;          // the body's default border: 2 pixels inset
constexpr int kDefaultMargin = 8;   // the body's default margin
constexpr qint64 kMostBytes = 64 << 20;  // a page or picture larger than this is not read
constexpr int kLeastCellPadding = 2;     // text in a table cell keeps off the cell's border

// Device of the layout and the painting: 96 pixels per inch whatever the
// screen, as the text layer draws.
QImage at96(QImage image) {
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

QImage& layoutDevice() {
    static QImage device = at96(QImage(1, 1, QImage::Format_RGB32));
    return device;
}

// A regular file, never through a link at its last component and never
// blocking on a FIFO.
bool readRegularFile(const fs::path& path, QByteArray& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMostBytes) {
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    bytes = file.read(kMostBytes);
    return file.error() == QFileDevice::NoError;
}

// By its byte-order mark (the history log writes its reports in UTF-16LE
// with one); else UTF-16LE when the second byte is zero (the mail area's
// error page has no mark, and text in UTF-8 never holds a zero byte); else
// UTF-8.
QString decodePage(const QByteArray& bytes) {
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    if (!encoding && bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0) encoding = QStringConverter::Utf16LE;
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

// A page's address as a native path: an absolute path or a file URL.
std::optional<fs::path> pagePath(const char16_t* url) {
    const QString address = QString::fromUtf16(url);
    if (address.startsWith(u"file:", Qt::CaseInsensitive)) {
        const QUrl file(address);
        if (!file.isLocalFile() || !file.host().isEmpty()) return std::nullopt;
        return fs::path(QFile::encodeName(file.toLocalFile()).toStdString());
    }
    std::string native;
    if (!address.startsWith(u'/') || !platform::nativePath(url, native)) return std::nullopt;
    return fs::path(native);
}

// Point sizes become whole pixels as the text layer makes them
// (-MulDiv(tenths, 96, 720)), so 8pt is 11 pixels here too.
void pixelFonts(QTextDocument& document) {
    struct Change {
        int start;
        int length;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontPointSize)) continue;
            const double tenths = std::round(format.doubleProperty(QTextFormat::FontPointSize) * 10);
            format.clearProperty(QTextFormat::FontPointSize);
            format.setProperty(QTextFormat::FontPixelSize, static_cast<int>(std::lround(tenths * 96 / 720)));
            changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
    for (const Change& change : changes) {
        cursor.setPosition(change.start);
        cursor.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

// The line height the font's designer gave for screens (the OS/2 table's
// Windows ascent and descent, as GDI steps its lines); a font that sets
// "use typographic metrics" gets a smaller one from Qt, with which the lines
// of an 8pt Tahoma touch. 0 without such a table.
int windowsLineHeight(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    constexpr int kWinDescentEnd = 78;
    if (os2.size() < kWinDescentEnd || raw.unitsPerEm() <= 0) return 0;
    const auto word = [&os2](int at) {
        return (static_cast<unsigned>(static_cast<uint8_t>(os2[at])) << 8) | static_cast<uint8_t>(os2[at + 1]);
    };
    const double scale = raw.pixelSize() / raw.unitsPerEm();
    return static_cast<int>(std::lround(word(74) * scale) + std::lround(word(76) * scale));
}

// Each block's lines at least as high as the screen line height of the
// largest font in the block.
void screenLineHeights(QTextDocument& document) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        int height = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            height = std::max(height, windowsLineHeight(it.fragment().charFormat().font()));
        if (height <= 0) continue;
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(height, QTextBlockFormat::MinimumHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

// Tables whose cells have no padding get a little, so that their texts do
// not touch the borders.
void padTables(QTextFrame* frame) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            if (format.cellPadding() < kLeastCellPadding) {
                format.setCellPadding(kLeastCellPadding);
                table->setFormat(format);
            }
        }
        padTables(child);
    }
}

QVariant refused() {
    // Not a null value: a null one would let the document read the address
    // itself (a local file, whatever its folder).
    return QVariant(QByteArray());
}

QColor qtColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

HtmlBrowser::HtmlBrowser(HWND window, QWidget* host) : QTextBrowser(host), window_(window) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->documentLayout()->setPaintDevice(&layoutDevice());
}

QVariant HtmlBrowser::loadResource(int type, const QUrl& name) {
    if (name.scheme().compare(u"res", Qt::CaseInsensitive) == 0) {
        QByteArray png;
        QImage picture;
        if (type == QTextDocument::ImageResource && loadResourceUrl(name.toString(), png) &&
            picture.loadFromData(png, "PNG")) {
            return picture;
        }
        return refused();
    }
    if (!folder || (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)) {
        return refused();
    }
    // Another scheme, or a host ("//server/x" included), is not a file of the page's folder.
    if (!name.host().isEmpty() || (!name.scheme().isEmpty() && !name.isLocalFile())) return refused();
    const QString local = name.isLocalFile() ? name.toLocalFile() : name.path(QUrl::FullyDecoded);
    fs::path path(QFile::encodeName(local).toStdString());
    if (path.is_relative()) path = *folder / path;
    // Decided from the text first, so that an address outside the folder is
    // never looked at; then again with links resolved.
    if (path.lexically_normal().parent_path() != *folder) return refused();
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    QByteArray bytes;
    if (error || real.parent_path() != *folder || !readRegularFile(real, bytes)) return refused();
    if (type == QTextDocument::StyleSheetResource) return decodePage(bytes);
    return bytes;
}

void HtmlBrowser::scrollContentsBy(int, int) {
    InvalidateRect(window_, nullptr, FALSE);
}

HtmlViewControl::HtmlViewControl(WindowObject& owner) : window(owner) {
    browser = new HtmlBrowser(window.handle, window.widget);
    LOGFONTW description;
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description) == sizeof description) {
        browser->document()->setDefaultFont(qtFont(description));
    }
    browser->lower();
    browser->show();
}

HtmlViewControl::~HtmlViewControl() {
    delete browser.data();
}

HtmlViewControl* htmlViewOf(const WindowObject& window) {
    return window.windowClass.kind == WindowKind::HtmlView ? static_cast<HtmlViewControl*>(window.native.get())
                                                           : nullptr;
}

void HtmlViewControl::place(const QRect& client) {
    if (!browser) return;
    browser->setGeometry(client);
    browser->lower();
}

bool HtmlViewControl::navigate(const char16_t* url) {
    // A new document: the body's attributes and the key handler go with the old one.
    ++navigation;
    loaded = true;
    scrolls = true;
    border = true;
    background.reset();
    margin.reset();
    keyHook = nullptr;
    browser->folder.reset();
    bool shown = true;
    QString html;
    if (!url || QString::fromUtf16(url).compare(u"about:blank", Qt::CaseInsensitive) != 0) {
        const std::optional<fs::path> path = url ? pagePath(url) : std::nullopt;
        std::error_code error;
        const fs::path real = path ? fs::canonical(*path, error) : fs::path();
        QByteArray bytes;
        shown = path && !error && readRegularFile(real, bytes);
        if (shown) {
            html = decodePage(bytes);
            browser->folder = real.parent_path();
        }
    }
    show(html);
    PostMessageW(window.handle, kHtmlViewComplete, navigation, 0);
    return shown;
}

bool HtmlViewControl::setBody(const QString& html) {
    if (!loaded) return false;
    // Text from a string never reads local files.
    browser->folder.reset();
    show(html);
    return true;
}

void HtmlViewControl::show(const QString& html) {
    QTextDocument& document = *browser->document();
    browser->setHtml(html);
    const QString text = document.toPlainText();
    chooseLayout(std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Thai; }));
    // One change for the layout to follow, not one a fragment.
    QTextCursor changes(&document);
    changes.beginEditBlock();
    pixelFonts(document);
    screenLineHeights(document);
    padTables(document.rootFrame());
    changes.endEditBlock();
    applyStyle();
}

void HtmlViewControl::chooseLayout(bool thai) {
    QTextDocument& document = *browser->document();
    if (thai == (dynamic_cast<PhraseBreakingLayout*>(document.documentLayout()) != nullptr)) return;
    if (thai) {
        document.setDocumentLayout(new PhraseBreakingLayout(&document, &layoutDevice()));
        return;
    }
    // Without one the document makes its own again, which is then laid out
    // for the device.
    document.setDocumentLayout(nullptr);
    document.documentLayout()->setPaintDevice(&layoutDevice());
    document.markContentsDirty(0, document.characterCount());
}

bool HtmlViewControl::setStyle(const QString& property, const QString& value) {
    if (!loaded) return false;
    const QString v = value.trimmed();
    if (property.compare(u"border", Qt::CaseInsensitive) == 0) {
        if (!v.isEmpty() && v.compare(u"none", Qt::CaseInsensitive) != 0) return false;
        border = v.isEmpty();
    } else if (property.compare(u"backgroundColor", Qt::CaseInsensitive) == 0) {
        const QColor colour = QColor::fromString(v);
        if (!colour.isValid()) return false;
        background = RGB(colour.red(), colour.green(), colour.blue());
    } else if (property.compare(u"margin", Qt::CaseInsensitive) == 0) {
        if (v.isEmpty()) {
            margin.reset();
        } else {
            QString digits = v;
            if (digits.endsWith(QStringLiteral("px"), Qt::CaseInsensitive)) digits.chop(2);
            bool number = false;
            const int pixels = digits.toInt(&number);
            if (!number || pixels < 0) return false;
            margin = pixels;
        }
    } else {
        return false;
    }
    applyStyle();
    return true;
}

void HtmlViewControl::applyStyle() {
    browser->document()->setDocumentMargin(margin.value_or(kDefaultMargin));
    browser->setBorder(border ? kBorder : 0);
    InvalidateRect(window.handle, nullptr, FALSE);
}

QSize HtmlViewControl::contentSize() const {
    const QSizeF size = browser->document()->documentLayout()->documentSize();
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QSize HtmlViewControl::clientSize() const {
    return browser->viewport()->size();
}

void HtmlViewControl::scrollTo(int x, int y) {
    // The scroll ranges follow the finished layout.
    browser->document()->documentLayout()->documentSize();
    browser->horizontalScrollBar()->setValue(x);
    browser->verticalScrollBar()->setValue(y);
}

bool HtmlViewControl::scrollByKey(UINT vk) {
    if (!scrolls) return false;
    QScrollBar* vertical = browser->verticalScrollBar();
    QScrollBar* horizontal = browser->horizontalScrollBar();
    switch (vk) {
        case VK_PRIOR:
            vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
            return true;
        case VK_NEXT:
            vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return true;
        case VK_UP:
            vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case VK_DOWN:
            vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case VK_LEFT:
            horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case VK_RIGHT:
            horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case VK_HOME:
            vertical->triggerAction(QAbstractSlider::SliderToMinimum);
            return true;
        case VK_END:
            vertical->triggerAction(QAbstractSlider::SliderToMaximum);
            return true;
        default:
            return false;
    }
}

void HtmlViewControl::scrollByWheel(int delta) {
    QScrollBar* vertical = browser->verticalScrollBar();
    vertical->setValue(vertical->value() - delta * 3 * vertical->singleStep() / WHEEL_DELTA);
}

// The body as the picture shows it: its background over the whole client
// area, the document at its scroll position inside the border, the border.
void HtmlViewControl::paint(HDC dc) {
    RECT client;
    GetClientRect(window.handle, &client);
    const QSize size(client.right, client.bottom);
    if (size.isEmpty()) return;
    QImage image = at96(QImage(size, QImage::Format_RGB32));
    image.fill(qtColor(background.value_or(GetSysColor(COLOR_WINDOW))));
    const int edge = border ? kBorder : 0;
    {
        QPainter painter(&image);
        const QRect inner = QRect(QPoint(0, 0), size).adjusted(edge, edge, -edge, -edge);
        const QPoint offset(browser->horizontalScrollBar()->value(), browser->verticalScrollBar()->value());
        painter.setClipRect(inner);
        painter.translate(inner.topLeft() - offset);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        context.clip = QRectF(QRect(offset, inner.size()));
        browser->document()->documentLayout()->draw(&painter, context);
    }
    // The picture's fourth byte is not alpha.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] &= 0x00FFFFFFu;
    }
    const HBITMAP bitmap = createBitmap(size.width(), size.height());
    SetBitmapBits(bitmap, static_cast<DWORD>(image.sizeInBytes()), image.constBits());
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, size.width(), size.height(), memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    if (!border) return;
    CDC frame;
    frame.Attach(dc);
    CRect r(0, 0, size.width(), size.height());
    frame.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    r.DeflateRect(1, 1);
    frame.Draw3dRect(&r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    frame.Detach();
}

}  // namespace platform::gui
