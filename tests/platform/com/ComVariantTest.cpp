/*
 * Tests the platform's COM variant, string and error helpers. Each variant kind is copied over a
 * destination that already holds a string and then cleared. By-reference kinds must be refused,
 * length-counted strings must keep embedded zeros, and COM errors must give the right message
 * text. A dispatch object with a readable reference count shows how copies of interface kinds add
 * and drop references. The live-object count taken before and after shows that nothing made here
 * leaks.
 */
#include <gtest/gtest.h>

#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComVariant.h"

namespace {

// A minimal IDispatch whose dispatch methods report no type information or fail with standard
// codes; it exists so that interface-holding variants have an object whose reference count the
// test can read.
class Counted final : public platform::com::ComImpl<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    // The references held now, without changing them.
    ULONG references() {
        // Release returns the count after its decrement, which equals the count before the pair;
        // for example, held 2, AddRef makes 3, Release returns 2.
        AddRef();
        return Release();
    }
};

// One variant kind under test: how to build it from the shared object, the tag it must carry, and
// an optional check run on source and copy before the copy is cleared.
struct Kind {
    const char* name;
    std::function<_variant_t(Counted*)> make;
    VARTYPE vt;
    // Whether the copy shares the source's value or holds its own.
    std::function<void(const VARIANT& source, const VARIANT& copy)> check;
};

TEST(ComVariant, CopyAndClearPerKind) {
    // Taken before the object is made, so the final comparison shows the count went back to where
    // it started.
    const size_t before = platform::com::liveObjects();
    // Starts with one reference, the test's own; each dispatch or unknown source adds one while it
    // lives.
    auto* object = new Counted;
    const Kind kinds[] = {
        {"empty", [](Counted*) { return _variant_t(); }, VT_EMPTY, {}},
        {"bool", [](Counted*) { return _variant_t(true); }, VT_BOOL,
         [](const VARIANT&, const VARIANT& c) { EXPECT_EQ(c.boolVal, VARIANT_TRUE); }},
        {"i4", [](Counted*) { return _variant_t(-7); }, VT_I4,
         [](const VARIANT&, const VARIANT& c) { EXPECT_EQ(c.lVal, -7); }},
        {"int", [](Counted*) { return _variant_t(9, VT_INT); }, VT_INT,
         [](const VARIANT&, const VARIANT& c) { EXPECT_EQ(c.intVal, 9); }},
        {"date", [](Counted*) { return _variant_t(45000.25, VT_DATE); }, VT_DATE,
         [](const VARIANT&, const VARIANT& c) { EXPECT_EQ(c.date, 45000.25); }},
        {"bstr", [](Counted*) { return _variant_t(u"Inbox"); }, VT_BSTR,
         [](const VARIANT& s, const VARIANT& c) {
             EXPECT_NE(c.bstrVal, s.bstrVal);  // a string of its own
             EXPECT_EQ(std::u16string(c.bstrVal), u"Inbox");
             EXPECT_EQ(SysStringLen(c.bstrVal), 5u);
         }},
        {"dispatch", [](Counted* o) { return _variant_t(static_cast<IDispatch*>(o)); }, VT_DISPATCH,
         [object](const VARIANT&, const VARIANT& c) {
             EXPECT_EQ(c.pdispVal, object);
             EXPECT_EQ(object->references(), 3u);  // the test's, the source's and the copy's
         }},
        {"unknown", [](Counted* o) { return _variant_t(static_cast<IUnknown*>(static_cast<IDispatch*>(o))); },
         VT_UNKNOWN, [object](const VARIANT&, const VARIANT&) { EXPECT_EQ(object->references(), 3u); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // The source lives for one loop pass, so for interface kinds it holds the second reference
        // until the pass ends.
        _variant_t source = k.make(object);
        ASSERT_EQ(source.vt, k.vt);
        // The destination holds a string first: copying over it frees it.
        VARIANT copy;
        VariantInit(&copy);
        copy.vt = VT_BSTR;
        copy.bstrVal = SysAllocString(u"left over");
        // The copy must end with the source's tag, not VT_BSTR; the old string would otherwise
        // stay behind or leak.
        ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
        EXPECT_EQ(copy.vt, k.vt);
        if (k.check) k.check(source, copy);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        // After clearing, only the test and the live source hold the object: 2 for dispatch and
        // unknown kinds, otherwise the boolean subtracts 1, leaving the test's reference alone.
        EXPECT_EQ(object->references(), 2u - (k.vt != VT_DISPATCH && k.vt != VT_UNKNOWN));
    }
    // Every source has been destroyed, so only the test's reference remains.
    EXPECT_EQ(object->references(), 1u);
    object->Release();
    EXPECT_EQ(platform::com::liveObjects(), before);
}

TEST(ComVariant, UnknownKindsAndSelfCopy) {
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = 0x4003;  // VT_BYREF | VT_I4: not passed by this layer
    VARIANT target;
    VariantInit(&target);
    // The refused copy leaves the target empty rather than half written.
    EXPECT_EQ(VariantCopy(&target, &odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(target.vt, VT_EMPTY);
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
    _variant_t text(u"same");
    // A copy onto itself must keep the string; clearing the destination first would free the very
    // string being copied.
    EXPECT_EQ(VariantCopy(&text, &text), S_OK);
    EXPECT_EQ(std::u16string(text.bstrVal), u"same");
    // Converting constructors report a failed conversion by throwing _com_error, not by returning
    // a code.
    EXPECT_THROW(_variant_t(1.5, VT_I4), _com_error);
}

TEST(ComVariant, StringsHoldZerosAndCopyDeeply) {
    const char16_t withZero[] = {u'a', 0, u'b'};
    _bstr_t a;
    // Attach takes the string as it is; the length comes from the stored count, so the embedded
    // zero gives 3, not 1.
    a.Attach(SysAllocStringLen(withZero, 3));
    EXPECT_EQ(a.length(), 3u);
    // Copying makes a new string: the pointers differ, yet the two compare equal by content.
    _bstr_t b = a;
    EXPECT_NE(b.GetBSTR(), a.GetBSTR());
    EXPECT_TRUE(b == a);
    EXPECT_EQ(_bstr_t().length(), 0u);
    // An empty string and a null one compare equal and both have length 0.
    EXPECT_TRUE(_bstr_t(u"") == _bstr_t());
    // Allocating from null gives null, not an empty string.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

struct ErrorText {
    HRESULT hr;
    const char16_t* message;
};

TEST(ComError, TextsFromTheTableElseTheCodeInHex) {
    // Known codes map to fixed texts; any other code gives "Unknown error" and the code as eight
    // upper-case hex digits, as the last two rows show.
    const ErrorText table[] = {
        {E_FAIL, u"Unspecified error"},
        {E_NOINTERFACE, u"No such interface supported"},
        {REGDB_E_CLASSNOTREG, u"Class not registered"},
        {CO_E_NOTINITIALIZED, u"CoInitialize has not been called."},
        {RPC_E_WRONG_THREAD, u"The application called an interface that was marshalled for a different thread."},
        {DISP_E_MEMBERNOTFOUND, u"Member not found."},
        {static_cast<HRESULT>(0x8004010F), u"Unknown error 0x8004010F"},
        {static_cast<HRESULT>(0x80000001), u"Unknown error 0x80000001"},
    };
    for (const ErrorText& t : table) {
        const _com_error error(t.hr);
        EXPECT_EQ(std::u16string(error.ErrorMessage()), t.message);
        EXPECT_EQ(error.Error(), t.hr);
        // An error built from a code alone carries no description.
        EXPECT_EQ(error.Description().length(), 0u);
    }
    try {
        // _com_issue_error throws rather than returns, so reaching FAIL means it did not throw.
        _com_issue_error(E_POINTER);
        FAIL() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
        EXPECT_EQ(std::u16string(error.ErrorMessage()), u"Invalid pointer");
    }
    // The description is kept apart from the code's message, and a copy keeps both.
    const _com_error described(E_FAIL, u"The store is locked");
    const _com_error copy = described;
    EXPECT_EQ(std::u16string(copy.Description()), u"The store is locked");
    EXPECT_EQ(std::u16string(copy.ErrorMessage()), u"Unspecified error");
}

}  // namespace
