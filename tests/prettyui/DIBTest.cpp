// Pictures as DIB sections: their layout, cutting rectangles out of them,
// drawing them, loading them from the program's resources and the set that
// loads each picture once.
#include "prettyui/DIB.h"

#include <QImage>

#include "DibPixels.h"
#include "platform_gui/resources/Resources.h"
#include "prettyui/Artwork.h"
#include "prettyui/DIBSet.h"
#include "support/ChildProcess.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"

namespace {

using prettytest::memoryPixels;
using prettytest::pictureAt;
using PrettyUI::CDIB;

// A picture whose every pixel names its place: x in the low byte, y in the
// second, and a fourth byte that Copy must carry.
void makeNumbered(CDIB& dib, int width, int height) {
    ASSERT_TRUE(dib.Create(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = 0xA0000000u | (y << 8) | x;
            std::memcpy(dib.GetBits() + ((height - 1 - y) * width + x) * 4, &pixel, 4);
        }
    }
}

// Records the boxes shown while it lives, also in a run without a user (no
// non-interactive switch, no script).
class RecordedBoxes {
public:
    RecordedBoxes() { platform::setMessageBoxService(&m_service); }
    ~RecordedBoxes() { platform::setMessageBoxService(nullptr); }
    std::vector<platform::MessageBoxRequest> shown() const { return m_service.shown(); }

private:
    testsupport::ScopedEnv m_interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv m_script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    testsupport::ScriptedMessageBoxService m_service;
};

// A colour bitmap in a memory DC, every pixel `background` at first.
struct Canvas {
    Canvas(int width, int height, COLORREF background) {
        CDC screen;
        screen.Attach(GetDC(nullptr));
        bitmap.CreateCompatibleBitmap(&screen, width, height);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height, background);
    }
    CBitmap bitmap;
    CDC dc;
};

TEST(DIB, CreateMakesABottomUpSectionOfZeros) {
    CDIB dib;
    EXPECT_EQ(dib.GetBits(), nullptr);
    ASSERT_TRUE(dib.Create(3, 2));
    EXPECT_EQ(dib.GetWidth(), 3);
    EXPECT_EQ(dib.GetHeight(), 2);
    EXPECT_EQ(memoryPixels(dib), std::vector<uint32_t>(6, 0));
    std::unique_ptr<BITMAPINFO> info(dib.CreateBitmapInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    EXPECT_EQ(info->bmiHeader.biHeight, 2) << "positive: bottom-up";
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 24u);

    EXPECT_FALSE(dib.Create(0, 4));
    EXPECT_EQ(dib.GetWidth(), 0) << "a failed Create leaves the picture empty";
    EXPECT_EQ(dib.GetBits(), nullptr);
    dib.Fill(0x00FFFFFF);
}

TEST(DIB, SizedConstructorThatCannotCreateEndsTheProcess) {
    const auto result = testsupport::runInChild([] {
        unsetenv("BRIMVEL_MSGBOX_SCRIPT");
        CDIB dib(CSize(-1, 5));
    });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out.rfind("Assertion condition (true == Create( szImage )) failed in the file \"", 0), 0u)
        << result.out;
    EXPECT_NE(result.out.find("DIB.cpp\" at line "), std::string::npos) << result.out;
}

TEST(DIB, CopyTakesTheNormalisedClippedRectangleUpright) {
    struct Case {
        const char* name;
        CRect rect;
        CRect copied;  // empty: Copy fails and leaves the target alone
    };
    const Case cases[] = {
        {"inside", {1, 0, 3, 2}, {1, 0, 3, 2}},
        {"right-to-left, bottom-to-top", {3, 2, 1, 0}, {1, 0, 3, 2}},
        {"partly outside", {-2, 1, 2, 10}, {0, 1, 2, 3}},
        {"whole picture", {0, 0, 4, 3}, {0, 0, 4, 3}},
        {"wholly outside", {5, 0, 8, 2}, {}},
        {"above", {0, -3, 4, -1}, {}},
        {"no width", {2, 0, 2, 3}, {}},
    };
    CDIB source;
    makeNumbered(source, 4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDIB target(CSize(1, 1));
        target.Fill(0x12345678);
        if (c.copied.IsRectEmpty()) {
            EXPECT_FALSE(source.Copy(&target, c.rect));
            EXPECT_EQ(memoryPixels(target), std::vector<uint32_t>{0x12345678});
            continue;
        }
        ASSERT_TRUE(source.Copy(&target, c.rect));
        ASSERT_EQ(target.GetWidth(), c.copied.Width());
        ASSERT_EQ(target.GetHeight(), c.copied.Height());
        for (int y = 0; y < c.copied.Height(); ++y) {
            for (int x = 0; x < c.copied.Width(); ++x) {
                EXPECT_EQ(pictureAt(target, x, y), pictureAt(source, c.copied.left + x, c.copied.top + y))
                    << x << "," << y;
            }
        }
    }
}

TEST(DIB, CopyRefusesAMissingTargetAnEmptySourceAndItself) {
    CDIB source, empty, target;
    makeNumbered(source, 2, 2);
    EXPECT_FALSE(source.Copy(nullptr, CRect(0, 0, 1, 1)));
    EXPECT_FALSE(source.Copy(&source, CRect(0, 0, 1, 1)));
    EXPECT_FALSE(empty.Copy(&target, CRect(0, 0, 1, 1)));
}

TEST(DIB, DrawPutsTheTopRowAtTheTopWithoutTheFourthByte) {
    CDIB dib;
    makeNumbered(dib, 3, 2);
    Canvas canvas(5, 4, RGB(9, 9, 9));
    ASSERT_TRUE(dib.Draw(&canvas.dc, 1, 1));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            // Pixel bytes are blue, green, red: x lands in blue, y in green.
            const COLORREF expected = inside ? RGB(0, y - 1, x - 1) : RGB(9, 9, 9);
            EXPECT_EQ(canvas.dc.GetPixel(x, y), expected) << x << "," << y;
        }
    }
    CDIB empty;
    EXPECT_FALSE(empty.Draw(&canvas.dc, 0, 0));
    EXPECT_FALSE(dib.Draw(nullptr, 0, 0));
}

TEST(DIB, DrawTransparentLeavesOutTheKeyAndTheSourceAlone) {
    constexpr COLORREF key = 0xFF00FF;
    // Pixels in byte order: magenta (the key), blue with a fourth byte,
    // green, magenta with a fourth byte (still the key: blits ignore it).
    const std::vector<uint32_t> pixels = {0x00FF00FF, 0x770000FF, 0x0000FF00, 0x55FF00FF};
    CDIB dib;
    prettytest::makePicture(dib, 2, 2, pixels);
    Canvas canvas(2, 2, RGB(9, 9, 9));
    ASSERT_TRUE(dib.DrawTransparent(&canvas.dc, key, 0, 0));
    // Memory row 0 is the bottom picture row.
    EXPECT_EQ(canvas.dc.GetPixel(0, 1), RGB(9, 9, 9));
    EXPECT_EQ(canvas.dc.GetPixel(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(canvas.dc.GetPixel(1, 0), RGB(9, 9, 9));
    EXPECT_EQ(memoryPixels(dib), pixels);
}

// Each skin picture of the table, loaded into a section, holds the
// registry's pixels with the fourth byte 0.
TEST(DIB, LoadFromResourceHoldsTheRegistrysPixels) {
    for (const PrettyUI::ArtworkEntry& entry : PrettyUI::kArtwork) {
        if (entry.kind == PrettyUI::ArtworkKind::Icon) continue;
        const bool png = entry.kind == PrettyUI::ArtworkKind::Png;
        SCOPED_TRACE(entry.id);
        QByteArray bytes;
        ASSERT_TRUE(platform::gui::resourceBytes(png ? u"PNG" : u"BITMAP", entry.id, bytes));
        const QImage expected = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32);
        CDIB dib;
        ASSERT_TRUE(dib.LoadFromResource(entry.id, png ? CDIB::SIT_PNG : CDIB::SIT_BITMAP));
        ASSERT_EQ(dib.GetWidth(), expected.width());
        ASSERT_EQ(dib.GetHeight(), expected.height());
        int wrong = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x)
                wrong += pictureAt(dib, x, y) != (expected.pixel(x, y) & 0xFFFFFF);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DIB, PngPicturesDecodeOpaqueOverBlack) {
    CDIB dib;
    ASSERT_TRUE(dib.LoadFromResource(9001, CDIB::SIT_PNG));
    // Opaque red; white at alpha 128; transparent green.
    EXPECT_EQ(memoryPixels(dib), (std::vector<uint32_t>{0x00FF0000, 0x00808080, 0x00000000}));
}

TEST(DIB, FailedLoadsSayFalse) {
    RecordedBoxes boxes;
    CDIB dib;
    EXPECT_FALSE(dib.LoadFromResource(4496, CDIB::SIT_BITMAP)) << "a PNG picture is no bitmap";
    EXPECT_FALSE(dib.LoadFromResource(4058, static_cast<CDIB::ImageSourceType>(2)));
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST(DIB, MissingPngShowsOneBoxAndFailsAtOnce) {
    RecordedBoxes boxes;
    PrettyUI::CDIBSet set;
    EXPECT_FALSE(set.LoadDIB(4058, CDIB::SIT_PNG)) << "4058 is a bitmap, no PNG";
    EXPECT_EQ(set.Get(4058), nullptr);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"[ PNGImage::LoadFromResource ] can't find 'PNG' resource: 4058");
    EXPECT_EQ(shown[0].type, MB_OK);
    EXPECT_EQ(shown[0].style, 0u);
}

TEST(DIBSet, LoadsEachIdOnceWhateverTheKind) {
    RecordedBoxes boxes;
    PrettyUI::CDIBSet set;
    EXPECT_EQ(set.Get(4058), nullptr);
    ASSERT_TRUE(set.LoadDIB(4058, CDIB::SIT_BITMAP));
    CDIB* const loaded = set.Get(4058);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetWidth(), 65);
    // As a PNG the id would fail and show a box: it is not loaded again.
    EXPECT_TRUE(set.LoadDIB(4058, CDIB::SIT_PNG));
    EXPECT_EQ(set.Get(4058), loaded);
    EXPECT_EQ(set.Get(4059), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
