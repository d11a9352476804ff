#include "Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "CDC.h"

namespace platform::gui {
namespace {

// Larger sizes are drawn at this size.
constexpr int kMaxPixelSize = 2048;
// The size of a font whose height is 0 (that of DEFAULT_GUI_FONT).
constexpr int kDefaultPixelSize = 11;

const QString kThaiFace = QStringLiteral("Waree");

// Tahoma's regular face only: fonts-wine's tahomabd.ttf has letters of
// another design and of regular weight, so that a bold Tahoma read neither
// as Tahoma nor as bold. Without a bold face of the family's own, Qt
// emboldens the regular one.
const char* const kFontFiles[] = {"/usr/share/wine/fonts/tahoma.ttf"};

int cellHeight(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent();
}

// The pixel size whose cell (ascent + descent) is at most `cell` pixels and
// as near to it as the font allows.
int pixelSizeForCell(QFont font, int cell) {
    font.setPixelSize(cell);
    const int measured = cellHeight(font);
    int size = measured > 0 ? std::max(1, static_cast<int>(std::lround(double(cell) * cell / measured))) : cell;
    for (int attempt = 0; attempt < 4 && size > 1; ++attempt) {
        font.setPixelSize(size);
        if (cellHeight(font) <= cell) break;
        --size;
    }
    return size;
}

// Thai letters come from Waree, the desktop's Thai face made to stand
// beside Tahoma: fontconfig's own pick, Loma, draws 11-pixel Thai so thin
// that grey texts on the skin's grey cannot be read. A list of faces skips
// the faces that are missing or only substitutions, so Arial's stands in it;
// a face with none installed keeps fontconfig's choice, or Latin letters
// would be drawn in the Thai face.
QStringList familiesOf(const QString& family) {
    QStringList families = QStringList{family} + QFont::substitutes(family);
    if (std::any_of(families.cbegin(), families.cend(), [](const QString& f) { return QFontDatabase::hasFamily(f); }))
        families.append(kThaiFace);
    return families;
}

}  // namespace

bool installFonts() {
    static const bool complete = [] {
        bool found = true;
        for (const char* file : kFontFiles) {
            if (QFontDatabase::addApplicationFont(QString::fromUtf8(file)) < 0) found = false;
        }
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return found && QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")) &&
               QFontDatabase::hasFamily(kThaiFace);
    }();
    return complete;
}

QFont qtFont(const LOGFONTW& logFont) {
    QFont font;
    const auto* face = logFont.lfFaceName;
    const size_t length = std::find(face, face + LF_FACESIZE, u'\0') - face;
    if (length > 0) font.setFamilies(familiesOf(QString::fromUtf16(face, static_cast<qsizetype>(length))));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setKerning(false);
    const LONG weight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : logFont.lfWeight;
    font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(weight, 1, 1000)));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    const int64_t height = logFont.lfHeight;
    if (height < 0) {
        font.setPixelSize(static_cast<int>(std::min<int64_t>(-height, kMaxPixelSize)));
    } else if (height > 0) {
        font.setPixelSize(pixelSizeForCell(font, static_cast<int>(std::min<int64_t>(height, kMaxPixelSize))));
    } else {
        font.setPixelSize(kDefaultPixelSize);
    }
    return font;
}

std::pair<int, int> inkRows(const LOGFONTW& font, const CString& text) {
    // Measured as the text is drawn: into a 96-dpi image.
    static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFontMetrics metrics(qtFont(font), &device);
    const QRect ink = metrics.boundingRect(QString::fromStdU16String(text.str()));
    return {metrics.ascent() + ink.top(), metrics.ascent() + ink.bottom()};
}

CFont* pointFont(const CString& faceName, int pointTenths) {
    static std::mutex mutex;
    // Never destroyed: callers keep the fonts until the process ends.
    static auto* fonts = new std::map<std::pair<std::u16string, int>, std::unique_ptr<CFont>>;
    std::lock_guard lock(mutex);
    auto& font = (*fonts)[{faceName.str(), pointTenths}];
    if (!font) {
        auto made = std::make_unique<CFont>();
        if (!made->CreatePointFont(pointTenths, faceName.GetString())) return nullptr;
        font = std::move(made);
    }
    return font.get();
}

}  // namespace platform::gui

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
    LOGFONTW font;
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i) font.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&font);
}
