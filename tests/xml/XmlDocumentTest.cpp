/*
 * Exercises the xml wrapper's parse, write and loader entry points. Malformed input must throw
 * CEasyException carrying ErrSystem and a detail starting with "Error in xml file: ". External
 * entities must load nothing, and an entity bomb must be refused. Whitespace-only text nodes are
 * dropped, and non-ASCII text survives string, UTF-16 buffer and file input. Writing is compared
 * byte for byte, as a UTF-16 string and as a UTF-8 file. Loader tests release the shared DOM
 * implementation while documents and a counted save thread are still alive. A last test runs
 * parses and writes on four threads at once.
 */
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "TempFolder.h"
#include "shared/EasyException.h"
#include "xml/DOMImplementationLoader.h"

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// getTextContent joins the text of every descendant, so entity expansions and nested elements all
// land in the returned string.
CString rootText(const xml::DocumentPtr& document) {
    return CString(document->getDocumentElement()->getTextContent());
}

// The detail of the CEasyException that `parse` throws, or "no exception".
template <class Parse>
CString parseError(Parse parse) {
    // A parse that returns null instead of throwing yields "null document", so tests can tell it
    // apart from both success and an error. Every caught exception must also carry ErrSystem and
    // report that it translates.
    try {
        const xml::DocumentPtr document = parse();
        return document ? CString(u"no exception") : CString(u"null document");
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.message(), u"ErrSystem");
        EXPECT_TRUE(e.translates());
        return e.detail1();
    }
}

bool startsWith(const CString& text, const char16_t* prefix) { return text.Find(prefix) == 0; }

// Walks the whole subtree depth first, counting the text nodes that are empty after Trim.
void collectWhitespaceTexts(const DOMNode* node, int& count) {
    for (const DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::TEXT_NODE && CString(child->getNodeValue()).Trim().IsEmpty()) ++count;
        collectWhitespaceTexts(child, count);
    }
}

TEST(XmlParse, MalformedInputRaisesTheParserMessageAndNoDocument) {
    // Each entry breaks well-formedness a different way: empty input, unclosed, mismatched or
    // crossed tags, plain text, two root elements, a repeated attribute and an undeclared entity.
    const char16_t* const malformed[] = {
        u"", u"<a>", u"<a></b>", u"<a><b></a></b>", u"not xml at all", u"<a/><b/>", u"<a x='1' x='2'/>",
        u"<a>&undefined;</a>",
    };
    for (const char16_t* text : malformed) {
        SCOPED_TRACE(CString(text).toUtf8());
        EXPECT_TRUE(startsWith(parseError([&] { return xml::parseString(text); }), u"Error in xml file: "));
    }
    // The same through the byte and file entries.
    const std::u16string utf16 = u"<a><b></a>";
    // Two bytes per UTF-16 code unit, in the host's byte order, with no byte order mark;
    // parseBuffer has to find the encoding itself.
    const std::string bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    EXPECT_TRUE(startsWith(parseError([&] { return xml::parseBuffer(bytes); }), u"Error in xml file: "));
    xmltest::TempFolder folder;
    folder.write("bad.xml", "<root><unclosed></root>");
    const CString detail = parseError([&] { return xml::parseFile(folder.at("bad.xml")); });
    EXPECT_TRUE(startsWith(detail, u"Error in xml file: ")) << detail;
    const CString missing = parseError([&] { return xml::parseFile(folder.at("missing.xml")); });
    EXPECT_TRUE(startsWith(missing, u"Error in xml file: ")) << missing;
    EXPECT_NE(missing.Find(u"missing.xml"), -1) << missing;
    // An empty name gives the folder's own path, so parsing a directory must fail with the same
    // error.
    EXPECT_TRUE(startsWith(parseError([&] { return xml::parseFile(folder.at("")); }), u"Error in xml file: "));
}

TEST(XmlParse, ErrorsDoNotSpillIntoTheNextParse) {
    EXPECT_NE(parseError([] { return xml::parseString(u"<a>"); }), u"no exception");
    // The failed parse above must leave behind no error that this well-formed parse would report.
    EXPECT_EQ(rootText(xml::parseString(u"<a>fine</a>")), u"fine");
}

TEST(XmlParse, NothingOutsideTheDocumentIsLoaded) {
    xmltest::TempFolder folder;
    const std::string secret = folder.write("secret.txt", "TOP-SECRET-CONTENT");
    const std::string dtd = folder.write("evil.dtd", "<!ENTITY leak SYSTEM 'file://" + secret + "'>");
    const std::string paramDtd = folder.write("param.dtd", "<!ENTITY leak 'TOP-SECRET-CONTENT'>");
    // Five routes to outside data: an entity naming a file URL, one naming a bare path, an
    // external DTD, a parameter entity read from a DTD, and an HTTP entity on the local host.
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM 'file://" + secret + "'>]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM '" + secret + "'>]><r>&x;</r>",
        "<!DOCTYPE r SYSTEM 'file://" + dtd + "'><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM 'file://" + paramDtd + "'> %p;]><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM 'http://127.0.0.1:9/secret'>]><r>&x;</r>",
    };
    // Either outcome passes: the document parses without loading the entity, or an ErrSystem error
    // is thrown whose detail does not quote the secret.
    for (const std::string& text : documents) {
        SCOPED_TRACE(text);
        try {
            const xml::DocumentPtr document = xml::parseString(CString::fromUtf8(text));
            EXPECT_EQ(rootText(document).Find(u"SECRET"), -1);
        } catch (const CEasyException& e) {
            EXPECT_EQ(e.message(), u"ErrSystem");
            EXPECT_EQ(e.detail1().Find(u"SECRET"), -1);
        }
    }
}

TEST(XmlParse, EntityExpansionIsBounded) {
    std::string bomb = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " '";
        // Each lolN holds ten references to lol(N-1), so lol9 would expand to 10^9 copies of
        // "lol", three billion characters.
        for (int j = 0; j < 10; ++j) bomb += "&lol" + std::to_string(i - 1) + ";";
        bomb += "'>";
    }
    bomb += "]><lolz>&lol9;</lolz>";
    const CString refused = parseError([&] { return xml::parseString(CString::fromUtf8(bomb)); });
    EXPECT_TRUE(startsWith(refused, u"Error in xml file: ")) << refused;
    // Ordinary documents with entities and character references still parse.
    EXPECT_EQ(rootText(xml::parseString(u"<!DOCTYPE a [<!ENTITY n 'name'>]><a>&n; &amp; &lt;&#x41;&#66;</a>")),
              u"name & <AB");
}

TEST(XmlParse, WhitespaceBetweenElementsLeavesNoTextNodes) {
    const xml::DocumentPtr document = xml::parseString(
        u"<?xml version='1.0'?>\n<root>\n  <a> kept </a>\r\n\t<b>\n    <c/>\n  </b>\n  <d>x</d>  \n</root>\n");
    int whitespaceTexts = 0;
    collectWhitespaceTexts(document.get(), whitespaceTexts);
    EXPECT_EQ(whitespaceTexts, 0);
    const DOMElement* root = document->getDocumentElement();
    // Only a, b and d remain under root once the whitespace-only text nodes are gone. " kept "
    // keeps its spaces because it is not whitespace-only.
    EXPECT_EQ(root->getChildNodes()->getLength(), 3u);
    EXPECT_EQ(CString(root->getFirstChild()->getTextContent()), u" kept ");
    EXPECT_EQ(root->getFirstChild()->getNextSibling()->getChildNodes()->getLength(), 1u);
}

TEST(XmlParse, NonAsciiTextSurvivesEveryEntry) {
    const CString text = u"Grüße, 日本語, ภาษาไทย, 𝄞";
    EXPECT_EQ(rootText(xml::parseString(u"<a>" + text + u"</a>")), text);
    // The declaration names ISO-8859-1, but the input is already a string, and the test expects
    // the Japanese, Thai and musical-symbol characters back unchanged.
    EXPECT_EQ(rootText(xml::parseString(u"<?xml version='1.0' encoding='ISO-8859-1'?><a>" + text + u"</a>")), text);

    const std::u16string utf16 = u"<a>" + text.str() + u"</a>";
    const std::string bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    EXPECT_EQ(rootText(xml::parseBuffer(bytes)), text);
    // FF FE is the little-endian UTF-16 byte order mark; input with it and without it must give
    // the same text.
    EXPECT_EQ(rootText(xml::parseBuffer("\xFF\xFE" + bytes)), text);

    xmltest::TempFolder folder;
    // The file name is non-ASCII too, so the path conversion through at() is covered as well.
    folder.write("ü.xml", "<?xml version='1.0' encoding='UTF-8'?><a>" + text.toUtf8() + "</a>");
    EXPECT_EQ(rootText(xml::parseFile(folder.at("ü.xml"))), text);
}

xml::DocumentPtr sampleDocument() {
    const xml::DocumentPtr document = xml::createDocument();
    DOMElement* root = document->createElement(u"History");
    document->appendChild(root);
    DOMElement* entry = document->createElement(u"Entry");
    // The attribute holds a double quote, an ampersand and both angle brackets, so the writer's
    // escaping shows in the expected output.
    entry->setAttribute(u"target", u"/media/Disk \"A\" & <B>");
    entry->appendChild(document->createTextNode(u"Grüße"));
    root->appendChild(entry);
    return document;
}

TEST(XmlWrite, StringHoldsTheSerialisedDocument) {
    const CString text = xml::writeString(sampleDocument());
    // The attribute's quotes, ampersand and '<' are escaped while '>' is left as is. String output
    // declares UTF-16.
    EXPECT_EQ(text, u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\" ?>"
                    u"<History><Entry target=\"/media/Disk &quot;A&quot; &amp; &lt;B>\">Grüße</Entry></History>");
    // What the writer produces reads back, declaration and all.
    const xml::DocumentPtr again = xml::parseString(text);
    const DOMElement* entry = static_cast<const DOMElement*>(again->getDocumentElement()->getFirstChild());
    EXPECT_EQ(CString(entry->getAttribute(u"target")), u"/media/Disk \"A\" & <B>");
    EXPECT_EQ(CString(entry->getTextContent()), u"Grüße");
}

TEST(XmlWrite, FileIsReplacedWhole) {
    xmltest::TempFolder folder;
    const CString path = folder.at("general.xml");
    // The file starts 10000 bytes long, so the exact comparison catches any tail left by a write
    // that did not replace the file whole.
    folder.write("general.xml", std::string(10000, 'x'));
    xml::writeFile(sampleDocument(), path);
    const std::string bytes = xmltest::TempFolder::read(path.toUtf8());
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"
                     "<History><Entry target=\"/media/Disk &quot;A&quot; &amp; &lt;B>\">Grüße</Entry></History>");
    EXPECT_EQ(rootText(xml::parseFile(path)), u"Grüße");
    // A single entry in the folder means the write left no temporary or backup file beside
    // general.xml.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")), {}), 1);
}

TEST(XmlWrite, FailuresAreReported) {
    xmltest::TempFolder folder;
    try {
        xml::writeFile(sampleDocument(), folder.at("no/such/folder/general.xml"));
        FAIL() << "no exception";
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.message(), u"ErrSystem");
        EXPECT_EQ(e.detail1(), u"Failed to write XML file");
    }
    // A null document throws and must not leave even an empty file behind.
    EXPECT_THROW(xml::writeFile(nullptr, folder.at("general.xml")), CEasyException);
    EXPECT_FALSE(std::filesystem::exists(folder.path("general.xml")));
    try {
        xml::writeString(nullptr);
        FAIL() << "no exception";
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.detail1(), u"Failed to write string");
    }
}

TEST(XmlLoader, InitialisationAtStartUpKeepsEverythingWorking) {
    EXPECT_NO_THROW(xml::initialize());
    EXPECT_EQ(rootText(xml::parseString(u"<a>after start-up</a>")), u"after start-up");
}

TEST(XmlLoader, DocumentsOutliveTheLoaderReleaseAndTheFlagFollowsIt) {
    const xml::DocumentPtr created = sampleDocument();
    const xml::DocumentPtr parsed = xml::parseString(u"<a>still here</a>");
    EXPECT_FALSE(xml::isClosed());
    // Releases the shared DOM implementation while both documents are still held.
    DOMImplementationLoader::release();
    EXPECT_TRUE(xml::isClosed());
    // Both handles stay valid after the release; ASan would catch a freed DOM.
    EXPECT_EQ(rootText(parsed), u"still here");
    EXPECT_EQ(CString(created->getDocumentElement()->getTagName()), u"History");
    // The next use creates a new loader.
    EXPECT_EQ(rootText(xml::parseString(u"<a>new</a>")), u"new");
    EXPECT_FALSE(xml::isClosed());
}

TEST(XmlLoader, ReleaseWaitsForRunningProfileSaveThreads) {
    xml::parseString(u"<a/>");
    std::atomic<bool> saverDone{false};
    // The counter is raised before the thread starts, so release sees a running save thread from
    // its first moment.
    xml::profileSaveThreads()++;
    std::thread saver([&] {
        // A save thread sees the flag and finishes its last save first.
        for (int i = 0; i < 200 && !xml::isClosed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(xml::isClosed());
        EXPECT_EQ(rootText(xml::parseString(u"<a>last save</a>")), u"last save");
        EXPECT_TRUE(xml::isClosed());
        saverDone = true;
        // The counter drops only after saverDone is set, so once release returns, saverDone must
        // already be true for the check that follows.
        xml::profileSaveThreads()--;
    });
    DOMImplementationLoader::release();
    EXPECT_TRUE(saverDone);
    saver.join();
}

TEST(XmlConcurrency, ParsesAndWritesFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Four threads each run 40 parse-and-write rounds with their own value, such as "2-17",
        // placed in both the attribute and the text.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                const CString value = FormatString(u"%d-%d", t, i);
                const xml::DocumentPtr document = xml::parseString(u"<v n='" + value + u"'>" + value + u"</v>");
                if (rootText(document) != value) ++failures;
                if (xml::writeString(document).Find(value) < 0) ++failures;
                // Rounds 0, 10, 20 and 30 also parse malformed input, which must throw; a normal
                // return counts as a failure.
                if (i % 10 != 0) continue;
                try {
                    xml::parseString(u"<a>");
                    ++failures;
                } catch (const CEasyException&) {
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Failures are counted in an atomic and checked once, on the main thread, after every join.
    EXPECT_EQ(failures, 0);
}

}  // namespace
