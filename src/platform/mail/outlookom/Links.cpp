// An item's links (the entry ids in its Links property) and its recurrence
// pattern.
#include "platform/mail/outlookom/ObjectModel.h"

namespace platform::outlookom {
namespace {

// A recurrence pattern that holds only its type, fixed when made; RecurrenceType answers it both
// through the raw getter and through IDispatch by name.
class Pattern final : public OmObject<RecurrencePattern> {
public:
    Pattern(std::shared_ptr<Connection> connection, LONG type) : OmObject(std::move(connection)), type_(type) {}

    HRESULT get_RecurrenceType(LONG* type) override {
        if (!type) return E_POINTER;
        // The check runs before the out value is written, so a thread, disconnection or fault
        // failure leaves *type untouched.
        if (const HRESULT hr = enter("RecurrencePattern.RecurrenceType"); FAILED(hr)) return hr;
        *type = type_;
        return S_OK;
    }

protected:
    bool knows(std::u16string_view name) const override { return namedAs(name, u"RecurrenceType"); }
    // Called only for a name that knows accepted, so the name is not looked at; the value goes out
    // as a VT_INT variant.
    HRESULT property(std::u16string_view, _variant_t& value) override {
        value = _variant_t(INT{type_});
        return S_OK;
    }

private:
    const LONG type_;
};

// One entry id from a Links property, resolved to an item only when Item is read, so a link whose
// target is gone still counts.
class OneLink final : public OmObject<Link> {
public:
    OneLink(std::shared_ptr<Connection> connection, pst::Binary entryId, pst::MailProfile profile)
        : OmObject(std::move(connection)), entryId_(std::move(entryId)), profile_(std::move(profile)) {}

    HRESULT get_Item(IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (const HRESULT hr = enter("Link.Item"); FAILED(hr)) return hr;
        // Bytes that do not decode as an entry id, a store not in the profile, an id that resolves
        // to no message, or a message whose info cannot be read all give S_OK with a null item
        // rather than an error.
        const auto id = pst::EntryId::fromBytes(entryId_);
        if (!id) return S_OK;
        for (auto& store : profileStores(profile_)) {
            // Only a store whose file uid equals the id's store part is tried, and the first such
            // store decides, even when it fails.
            if (store->file->uid() != id->store) continue;
            pst::NodeKind kind;
            pst::NodeId node = 0;
            pst::MessageInfo info;
            if (FAILED(store->file->resolve(entryId_, kind, node)) || kind != pst::NodeKind::Message ||
                FAILED(store->file->message(node, info)))
                return S_OK;
            *item = newItem(connection(), std::move(store), node, info.messageClass, profile_);
            return S_OK;
        }
        return S_OK;
    }

protected:
    bool knows(std::u16string_view name) const override { return namedAs(name, u"Class"); }
    HRESULT property(std::u16string_view, _variant_t& value) override {
        value = _variant_t(INT{olLink});
        return S_OK;
    }

private:
    const pst::Binary entryId_;
    const pst::MailProfile profile_;
};

// The entry ids of one item's Links property, in stored order; each Item call makes a new Link for
// one of them.
class LinkList final : public OmObject<Links> {
public:
    LinkList(std::shared_ptr<Connection> connection, std::vector<pst::Binary> entryIds, pst::MailProfile profile)
        : OmObject(std::move(connection)), entryIds_(std::move(entryIds)), profile_(std::move(profile)) {}

    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        if (const HRESULT hr = enter("Links.Count"); FAILED(hr)) return hr;
        *count = static_cast<LONG>(entryIds_.size());
        return S_OK;
    }
    HRESULT raw_Item(VARIANT index, Link** link) override {
        if (!link) return E_POINTER;
        *link = nullptr;
        if (const HRESULT hr = enter("Links.Item"); FAILED(hr)) return hr;
        // Only VT_I4 and VT_INT indexes are read; any other type becomes 0 and fails the range
        // check. With three ids, index 3 picks entryIds_[2], while 0 or 4 give E_INVALIDARG.
        const LONG position = index.vt == VT_I4 ? index.lVal : index.vt == VT_INT ? index.intVal : 0;
        if (position < 1 || static_cast<size_t>(position) > entryIds_.size()) return E_INVALIDARG;
        *link = new OneLink(connection(), entryIds_[position - 1], profile_);
        return S_OK;
    }

protected:
    bool knows(std::u16string_view name) const override { return namedAs(name, u"Count"); }
    HRESULT property(std::u16string_view, _variant_t& value) override {
        value = _variant_t(static_cast<INT>(entryIds_.size()));
        return S_OK;
    }

private:
    const std::vector<pst::Binary> entryIds_;
    const pst::MailProfile profile_;
};

}  // namespace

RecurrencePattern* newRecurrencePattern(std::shared_ptr<Connection> connection, LONG type) {
    return new Pattern(std::move(connection), type);
}

Links* newLinks(std::shared_ptr<Connection> connection, std::vector<pst::Binary> entryIds, pst::MailProfile profile) {
    return new LinkList(std::move(connection), std::move(entryIds), std::move(profile));
}

}  // namespace platform::outlookom
