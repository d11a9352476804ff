// A folder's items and the item objects: each answers the interface of its
// class and holds its own unsaved changes until Save.
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/mail/outlookom/Events.h"
#include "platform/mail/outlookom/ItemFilter.h"
#include "platform/mail/outlookom/ObjectModel.h"
#include "platform/mail/pst/PropertyMap.h"
#include "platform/text/Utf.h"

namespace platform::outlookom {
namespace {

using pst::NodeId;
using pst::PropValue;

// The events saving a contact keeps in the default calendar.
struct CalendarEvent {
    // A property name, which tagOf() looks up.
    const char16_t* member;
    // Appended to the contact's full name to give the event's subject. findEvent() also uses it to
    // tell birthday events from anniversary events.
    const char16_t* suffix;
};
constexpr CalendarEvent kContactEvents[] = {{u"Birthday", u"'s Birthday"}, {u"Anniversary", u"'s Anniversary"}};

// One object implements every item interface, but interfaceFor() answers only the one that matches
// class_. Edits go into pending_ and removals_ and reach the store only on Save. Every read goes
// through stored(), so the object sees its own edits first.
class Item final
    : public OmObject<_MailItem, _AppointmentItem, _ContactItem, _DistListItem, _DocumentItem, _JournalItem, _NoteItem,
                      _PostItem, _RemoteItem, _ReportItem, _TaskItem, _TaskRequestItem> {
public:
    Item(std::shared_ptr<Connection> connection, std::shared_ptr<StoreRef> store, NodeId node,
         const std::u16string& messageClass, pst::MailProfile profile)
        : OmObject(std::move(connection)),
          store_(std::move(store)),
          node_(node),
          class_(static_cast<OlObjectClass>(pst::objectClassOf(messageClass))),
          profile_(std::move(profile)) {}

    HRESULT get_Class(OlObjectClass* cls) override {
        if (!cls) return E_POINTER;
        if (const HRESULT hr = enter("Item.Class"); FAILED(hr)) return hr;
        *cls = class_;
        return S_OK;
    }
    HRESULT get_EntryID(BSTR* id) override { return getText(u"EntryID", id); }

// u"" #Name turns the member name into a UTF-16 literal that is used as the property name. The
// BSTR setter always stores a value and never a removal.
#define ITEM_TEXT(Name)                                    \
    HRESULT get_##Name(BSTR* value) override {             \
        return getText(u"" #Name, value);                  \
    }                                                      \
    HRESULT put_##Name(BSTR value) override {              \
        return put(u"" #Name, PropValue(fromBstr(value))); \
    }
#define ITEM_DATE(Name)                        \
    HRESULT get_##Name(DATE* value) override { \
        return getDate(u"" #Name, value);      \
    }
// Dates go through putDate(), which converts them to a UTC FILETIME or clears the date.
#define ITEM_PUT_DATE(Name)                   \
    HRESULT put_##Name(DATE value) override { \
        return putDate(u"" #Name, value);     \
    }

    ITEM_TEXT(Subject)
    ITEM_TEXT(FullName)
    ITEM_TEXT(Email1Address)
    ITEM_DATE(CreationTime)
    ITEM_DATE(LastModificationTime)
    ITEM_DATE(SentOn)
    ITEM_DATE(ReceivedTime)
    ITEM_DATE(Start)
    ITEM_PUT_DATE(Start)
    ITEM_DATE(End)
    ITEM_PUT_DATE(End)
    ITEM_DATE(Birthday)
    ITEM_PUT_DATE(Birthday)
    ITEM_DATE(Anniversary)
    ITEM_PUT_DATE(Anniversary)
    ITEM_DATE(StartDate)
    ITEM_DATE(DueDate)
    ITEM_DATE(DateCompleted)
#undef ITEM_TEXT
#undef ITEM_DATE
#undef ITEM_PUT_DATE

    HRESULT get_CardData(BSTR* value) override {
        return getText(u"CardData", value);
    }
    HRESULT get_FlagStatus(LONG* value) override {
        if (!value) return E_POINTER;
        _variant_t v;
        // The value comes from read() through toVariant, and lVal is taken from it as it is.
        if (const HRESULT hr = get(u"FlagStatus", v); FAILED(hr)) return hr;
        *value = v.lVal;
        return S_OK;
    }
    HRESULT put_FlagStatus(LONG value) override {
        return put(u"FlagStatus", PropValue(int32_t{value}));
    }
    HRESULT get_AllDayEvent(VARIANT_BOOL* value) override {
        if (!value) return E_POINTER;
        _variant_t v;
        if (const HRESULT hr = get(u"AllDayEvent", v); FAILED(hr)) return hr;
        *value = v.boolVal;
        return S_OK;
    }
    HRESULT put_AllDayEvent(VARIANT_BOOL value) override {
        // Any nonzero VARIANT_BOOL counts as true.
        return put(u"AllDayEvent", PropValue(value != 0));
    }

    HRESULT get_Links(Links** links) override {
        if (!links) return E_POINTER;
        *links = nullptr;
        if (const HRESULT hr = enter("Item.Links"); FAILED(hr)) return hr;
        std::optional<PropValue> ids;
        // A missing Links property gives an empty list, not an error.
        if (const HRESULT hr = stored(tagOf(u"Links"), ids); FAILED(hr)) return hr;
        *links = newLinks(connection(), ids ? std::get<std::vector<pst::Binary>>(*ids) : std::vector<pst::Binary>{},
                          profile_);
        return S_OK;
    }
    HRESULT raw_GetRecurrencePattern(RecurrencePattern** pattern) override {
        if (!pattern) return E_POINTER;
        *pattern = nullptr;
        if (const HRESULT hr = enter("Item.GetRecurrencePattern"); FAILED(hr)) return hr;
        std::optional<PropValue> type;
        if (const HRESULT hr = stored(tagOf(u"RecurrenceType"), type); FAILED(hr)) return hr;
        *pattern = newRecurrencePattern(connection(), type ? std::get<int32_t>(*type) : 0);
        return S_OK;
    }

    HRESULT raw_Copy(IDispatch** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        if (const HRESULT hr = enter("Item.Copy"); FAILED(hr)) return hr;
        pst::PstStore& file = *store_->file;
        pst::MessageInfo info;
        if (const HRESULT hr = file.message(node_, info); FAILED(hr)) return hr;
        NodeId made = 0;
        // The copy is made from the stored message, in the same folder as the source.
        if (const HRESULT hr = file.copyMessage(node_, file, info.folder, made); FAILED(hr)) return hr;
        // The copy is of this object's state: its unsaved changes go with it,
        // written as they are so that both times stay the source's.
        if (!pending_.empty() || !removals_.empty()) {
            if (const HRESULT hr = file.writeProperties(made, pending_, removals()); FAILED(hr)) {
                // The half-made copy is removed when this object's edits cannot be written to it.
                file.destroy(made);
                return hr;
            }
        }
        *copy = newItem(connection(), store_, made, info.messageClass, profile_);
        return S_OK;
    }
    HRESULT raw_Move(MAPIFolder* destination, IDispatch** moved) override {
        if (!moved) return E_POINTER;
        *moved = nullptr;
        if (const HRESULT hr = enter("Item.Move"); FAILED(hr)) return hr;
        // The destination must resolve through folderOf(), otherwise the call returns
        // E_INVALIDARG.
        const auto target = folderOf(destination);
        if (!target) return E_INVALIDARG;
        pst::MessageInfo info;
        if (const HRESULT hr = store_->file->message(node_, info); FAILED(hr)) return hr;
        NodeId made = 0;
        if (const HRESULT hr = store_->file->moveMessage(node_, *target->store->file, target->node, made); FAILED(hr))
            return hr;
        *moved = newItem(connection(), target->store, made, info.messageClass, profile_);
        return S_OK;
    }
    HRESULT raw_Save() override {
        if (const HRESULT hr = enter("Item.Save"); FAILED(hr)) return hr;
        std::vector<const CalendarEvent*> changed;
        // The contact dates are compared before saving, because afterwards the store and pending_
        // agree and dateChanges() would see no change.
        if (class_ == olContact)
            for (const CalendarEvent& event : kContactEvents)
                if (dateChanges(tagOf(event.member))) changed.push_back(&event);
        NodeId node = node_;
        // If the save fails, the pending edits stay on the object.
        if (const HRESULT hr = store_->file->saveMessage(node, 0, {}, pending_, removals()); FAILED(hr)) return hr;
        pending_.clear();
        removals_.clear();
        // The calendar is updated after the save, so updateEvent() reads the saved values. If an
        // event update fails, the item is already saved and its edits are cleared.
        for (const CalendarEvent* event : changed)
            if (const HRESULT hr = updateEvent(*event); FAILED(hr)) return hr;
        return S_OK;
    }
    HRESULT raw_Delete() override {
        if (const HRESULT hr = enter("Item.Delete"); FAILED(hr)) return hr;
        return store_->file->remove(node_);
    }

protected:
    // The match is on class_, so for example a mail item answers _MailItem and refuses
    // _ContactItem.
    void* interfaceFor(REFIID iid) override {
        switch (class_) {
            case olMail:
                return as<_MailItem>(iid);
            case olAppointment:
                return as<_AppointmentItem>(iid);
            case olContact:
                return as<_ContactItem>(iid);
            case olDistributionList:
                return as<_DistListItem>(iid);
            case olDocument:
                return as<_DocumentItem>(iid);
            case olJournal:
                return as<_JournalItem>(iid);
            case olNote:
                return as<_NoteItem>(iid);
            case olPost:
                return as<_PostItem>(iid);
            case olRemote:
                return as<_RemoteItem>(iid);
            case olReport:
                return as<_ReportItem>(iid);
            case olTask:
                return as<_TaskItem>(iid);
            case olTaskRequest:
                return as<_TaskRequestItem>(iid);
            default:
                return nullptr;  // meeting items answer none of them
        }
    }
    bool knows(std::u16string_view name) const override {
        // Class is computed rather than mapped, so it is named here as well as the mapped
        // properties.
        return namedAs(name, u"Class") || pst::findProperty(name) != nullptr;
    }
    HRESULT property(std::u16string_view name, _variant_t& value) override {
        return read(name, value);
    }

private:
    template <class I>
    void* as(REFIID iid) {
        return iid == com::iidOf<I>() ? static_cast<I*>(this) : nullptr;
    }

    // The set is copied in ascending tag order.
    std::vector<ULONG> removals() const {
        return {removals_.begin(), removals_.end()};
    }

    static ULONG tagOf(std::u16string_view member) {
        return pst::storedTag(pst::findProperty(member)->tag);
    }

    // The value the object sees: its own change, else the store's.
    HRESULT stored(ULONG tag, std::optional<PropValue>& value) const {
        value.reset();
        if (const auto change = pending_.find(tag); change != pending_.end()) {
            value = change->second;
            return S_OK;
        }
        if (removals_.count(tag)) return S_OK;
        PropValue v;
        const HRESULT hr = store_->file->property(node_, tag, v);
        if (FAILED(hr) && hr != MAPI_E_NOT_FOUND) return hr;
        if (SUCCEEDED(hr)) value = std::move(v);
        return S_OK;
    }

    // Whether the unsaved changes set a date to another value than the store has.
    bool dateChanges(ULONG tag) const {
        // For example, if the store has a birthday and it was removed, had is true and now is
        // empty, so this returns true. Setting the same birthday again returns false.
        if (!pending_.count(tag) && !removals_.count(tag)) return false;
        std::optional<PropValue> now;
        PropValue before;
        const bool had = SUCCEEDED(store_->file->property(node_, tag, before));
        if (FAILED(stored(tag, now))) return false;
        return had != now.has_value() || (had && !(before == *now));
    }

    // The contact's yearly all-day event in the default store's Calendar: made
    // or moved to the date, or deleted when the date was cleared.
    HRESULT updateEvent(const CalendarEvent& event) {
        const auto calendarStore = defaultStore(profile_);
        NodeId calendar = 0;
        // When there is no default store or it has no Calendar, the date change is saved without
        // any event and no error is reported.
        if (!calendarStore || FAILED(calendarStore->file->roleFolder(pst::FolderRole::Calendar, calendar))) return S_OK;
        pst::PstStore& file = *calendarStore->file;
        const pst::Binary self = store_->file->entryId(node_).bytes();
        NodeId linked = 0;
        if (const HRESULT hr = findEvent(file, calendar, self, event, linked); FAILED(hr)) return hr;
        std::optional<PropValue> date;
        if (const HRESULT hr = stored(tagOf(event.member), date); FAILED(hr)) return hr;
        // A cleared date deletes the linked event if one exists.
        if (!date) return linked ? file.destroy(linked) : S_OK;

        // Takes the local day of the stored date. For example, a local 45000.75 becomes day 45000.
        // Start is that day's local midnight as a UTC FILETIME, and End is the next midnight.
        const DATE day = std::floor(pst::localOleDate(std::get<FILETIME>(*date)));
        const auto start = pst::utcFileTime(day);
        const auto end = pst::utcFileTime(day + 1);
        if (!start || !end) return S_OK;
        std::optional<PropValue> name;
        if (const HRESULT hr = stored(tagOf(u"FullName"), name); FAILED(hr)) return hr;
        const std::u16string fullName = name ? std::get<std::u16string>(*name) : std::u16string();
        const pst::PropertyBag properties{
            {PR_SUBJECT_W, fullName + event.suffix},
            {tagOf(u"Start"), *start},
            {tagOf(u"End"), *end},
            {tagOf(u"AllDayEvent"), true},
            {tagOf(u"IsRecurring"), true},
            {tagOf(u"RecurrenceType"), int32_t{5}},
            {tagOf(u"BusyStatus"), int32_t{0}},
            {tagOf(u"Links"), std::vector<pst::Binary>{self}},
        };
        // linked is the node found for the event, or 0 when findEvent() found none.
        return file.saveMessage(linked, calendar, u"IPM.Appointment", properties);
    }

    // The calendar's event of that kind linked to `self`; 0 when there is none.
    static HRESULT findEvent(pst::PstStore& file, NodeId calendar, const pst::Binary& self, const CalendarEvent& event,
                             NodeId& found) {
        // Messages that lack Links or a subject are skipped. The first one that links to self and
        // whose subject ends with the suffix is taken, so birthday and anniversary events of the
        // same contact stay apart.
        found = 0;
        std::vector<pst::MessageInfo> messages;
        if (const HRESULT hr = file.messages(calendar, messages); FAILED(hr)) return hr;
        const std::u16string_view suffix = event.suffix;
        for (const pst::MessageInfo& m : messages) {
            PropValue links;
            PropValue subject;
            if (FAILED(file.property(m.node, tagOf(u"Links"), links)) ||
                FAILED(file.property(m.node, PR_SUBJECT_W, subject)))
                continue;
            const auto& ids = std::get<std::vector<pst::Binary>>(links);
            const auto& text = std::get<std::u16string>(subject);
            if (std::find(ids.begin(), ids.end(), self) != ids.end() && text.size() >= suffix.size() &&
                text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
                found = m.node;
                return S_OK;
            }
        }
        return S_OK;
    }

    // A member's value as the object sees it: its own change, else the store's.
    HRESULT read(std::u16string_view name, _variant_t& value) {
        // Class, EntryID and StoreID are computed from this object and its store. They are not
        // read as properties.
        if (namedAs(name, u"Class")) {
            value = _variant_t(INT{class_});
            return S_OK;
        }
        if (namedAs(name, u"EntryID")) {
            value = _variant_t(toBstr(store_->file->entryId(node_).text().GetString()));
            return S_OK;
        }
        if (namedAs(name, u"StoreID")) {
            value = _variant_t(toBstr(store_->storeId().GetString()));
            return S_OK;
        }
        const pst::MappedProperty* mapped = pst::findProperty(name);
        // Names that the property map does not know fail with DISP_E_MEMBERNOTFOUND.
        if (!mapped) return DISP_E_MEMBERNOTFOUND;
        const ULONG tag = pst::storedTag(mapped->tag);
        std::optional<PropValue> current;
        if (const HRESULT hr = stored(tag, current); FAILED(hr)) return hr;
        value = toVariant(current, tag);
        return S_OK;
    }
    HRESULT get(std::u16string_view name, _variant_t& value) {
        // The entry name is "Item." followed by the member, for example "Item.Subject".
        if (const HRESULT hr = enter(("Item." + utf16ToUtf8(name)).c_str()); FAILED(hr)) return hr;
        return read(name, value);
    }
    HRESULT getText(std::u16string_view name, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        _variant_t v;
        if (const HRESULT hr = get(name, v); FAILED(hr)) return hr;
        // The swap moves the BSTR out of the variant, so the variant's destructor frees nothing
        // the caller now owns. A value that is not a string leaves *out null, with S_OK.
        if (v.vt == VT_BSTR) std::swap(*out, v.bstrVal);
        return S_OK;
    }
    HRESULT getDate(std::u16string_view name, DATE* out) {
        if (!out) return E_POINTER;
        _variant_t v;
        if (const HRESULT hr = get(name, v); FAILED(hr)) return hr;
        *out = v.date;
        return S_OK;
    }
    // Nothing removes the member.
    HRESULT put(std::u16string_view name, std::optional<PropValue> value) {
        if (const HRESULT hr = enter(("Item." + utf16ToUtf8(name)).c_str()); FAILED(hr)) return hr;
        // Each tag is kept in at most one of pending_ and removals_. Setting a value cancels a
        // removal, and removing cancels a pending value.
        const ULONG tag = pst::storedTag(pst::findProperty(name)->tag);
        if (value) {
            removals_.erase(tag);
            pending_[tag] = std::move(*value);
        } else {
            pending_.erase(tag);
            removals_.insert(tag);
        }
        return S_OK;
    }
    HRESULT putDate(std::u16string_view name, DATE value) {
        // pst::kNoDate clears the date. A date that cannot be converted to UTC is refused with
        // E_INVALIDARG.
        if (value == pst::kNoDate) return put(name, std::nullopt);
        const auto utc = pst::utcFileTime(value);
        if (!utc) return E_INVALIDARG;
        return put(name, PropValue(*utc));
    }

    const std::shared_ptr<StoreRef> store_;
    const NodeId node_;
    const OlObjectClass class_;
    const pst::MailProfile profile_;
    // Set values waiting for Save, keyed by stored tag.
    pst::PropertyBag pending_;
    // Tags to delete on Save. stored() reads these as having no value.
    std::set<ULONG> removals_;
};

// A folder's items, seen through every filter in filters_. The list is read from the store on each
// call. Restrict returns a new Items with one more filter and leaves this one as it is.
class Items final : public OmObject<_Items, IConnectionPointContainer> {
public:
    using Filters = std::vector<std::shared_ptr<const ItemFilter>>;

    Items(std::shared_ptr<Connection> connection, FolderRef folder, pst::MailProfile profile, Filters filters = {})
        : OmObject(std::move(connection)),
          folder_(std::move(folder)),
          profile_(std::move(profile)),
          filters_(std::move(filters)),
          events_(EventSource::make(DIID_ItemsEvents)) {}
    ~Items() override {
        // The store observer is removed before the event source is cleared, so no callback fires
        // into a collection that is being destroyed.
        if (observer_) folder_.store->file->removeObserver(*observer_);
        events_->clear();
    }

    HRESULT FindConnectionPoint(REFIID events, IConnectionPoint** point) override {
        if (const HRESULT hr = enter(nullptr); FAILED(hr)) return hr;
        // Watching starts only when a client asks for a connection point.
        watch();
        return findConnectionPoint(events_, this, events, point);
    }

    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (const HRESULT hr = enter("Items.Count"); FAILED(hr)) return hr;
        std::vector<pst::MessageInfo> messages;
        if (const HRESULT hr = list(messages); FAILED(hr)) return hr;
        *count = static_cast<LONG>(messages.size());
        return S_OK;
    }
    HRESULT raw_Item(VARIANT index, IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (const HRESULT hr = enter("Items.Item"); FAILED(hr)) return hr;
        // The index is 1-based. Only VT_I4 and VT_INT are read, and any other type becomes 0 and
        // is refused. For example, with 3 items, index 3 gives messages[2].
        const LONG position = index.vt == VT_I4 ? index.lVal : index.vt == VT_INT ? index.intVal : 0;
        std::vector<pst::MessageInfo> messages;
        if (const HRESULT hr = list(messages); FAILED(hr)) return hr;
        if (position < 1 || static_cast<size_t>(position) > messages.size()) return E_INVALIDARG;
        *item = make(messages[position - 1]);
        return S_OK;
    }
    // Over the items as they were at GetFirst, in creation order.
    HRESULT raw_GetFirst(IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (const HRESULT hr = enter("Items.GetFirst"); FAILED(hr)) return hr;
        if (const HRESULT hr = list(walk_.messages); FAILED(hr)) return hr;
        walk_.next = 0;
        // After the last item, GetNext returns S_OK with a null item. GetNext before any GetFirst
        // also returns null.
        return step(walk_, item);
    }
    HRESULT raw_GetNext(IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (const HRESULT hr = enter("Items.GetNext"); FAILED(hr)) return hr;
        return step(walk_, item);
    }
    HRESULT raw_Restrict(BSTR filter, _Items** items) override {
        if (!items) return E_POINTER;
        *items = nullptr;
        if (const HRESULT hr = enter("Items.Restrict"); FAILED(hr)) return hr;
        std::shared_ptr<const ItemFilter> parsed;
        if (const HRESULT hr = ItemFilter::parse(fromBstr(filter), parsed); FAILED(hr)) return hr;
        // The filters are copied, so this collection's own filters stay the same.
        Filters filters = filters_;
        filters.push_back(std::move(parsed));
        *items = new Items(connection(), folder_, profile_, std::move(filters));
        return S_OK;
    }
    HRESULT raw_Find(BSTR filter, IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (const HRESULT hr = enter("Items.Find"); FAILED(hr)) return hr;
        std::shared_ptr<const ItemFilter> parsed;
        if (const HRESULT hr = ItemFilter::parse(fromBstr(filter), parsed); FAILED(hr)) return hr;
        Filters filters = filters_;
        filters.push_back(std::move(parsed));
        // found_ is kept apart from walk_, so Find and FindNext do not disturb GetFirst and
        // GetNext. The Find filter is not kept on the collection.
        if (const HRESULT hr = list(found_.messages, filters); FAILED(hr)) return hr;
        found_.next = 0;
        return step(found_, item);
    }
    HRESULT raw_FindNext(IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (const HRESULT hr = enter("Items.FindNext"); FAILED(hr)) return hr;
        return step(found_, item);
    }

protected:
    bool knows(std::u16string_view name) const override { return namedAs(name, u"Class") || namedAs(name, u"Count"); }
    HRESULT property(std::u16string_view name, _variant_t& value) override {
        // Class is answered with olItems. Count is answered with the filtered count.
        LONG count = olItems;
        if (namedAs(name, u"Count"))
            if (const HRESULT hr = get_Count(&count); FAILED(hr)) return hr;
        value = _variant_t(INT{count});
        return S_OK;
    }

private:
    // A snapshot of the list, and the index of the next item to hand out.
    struct Walk {
        std::vector<pst::MessageInfo> messages;
        size_t next = 0;
    };

    HRESULT list(std::vector<pst::MessageInfo>& messages) { return list(messages, filters_); }
    // The folder's items in creation order that pass every filter.
    HRESULT list(std::vector<pst::MessageInfo>& messages, const Filters& filters) {
        messages.clear();
        std::vector<pst::MessageInfo> all;
        // Filters read the stored values, not the unsaved edits of any open Item object.
        if (const HRESULT hr = folder_.store->file->messages(folder_.node, all); FAILED(hr)) return hr;
        pst::PstStore& file = *folder_.store->file;
        for (pst::MessageInfo& m : all) {
            // The reader keeps file by reference, and it is only used during this loop.
            const ItemFilter::Reader read = [&file, node = m.node](ULONG tag) -> std::optional<PropValue> {
                PropValue value;
                if (FAILED(file.property(node, tag, value))) return std::nullopt;
                return value;
            };
            bool passes = true;
            // A filter is not evaluated once an earlier one has failed. With no filters, every
            // item passes.
            for (const auto& filter : filters) passes = passes && filter->matches(read);
            if (passes) messages.push_back(std::move(m));
        }
        return S_OK;
    }
    IDispatch* make(const pst::MessageInfo& message) {
        return newItem(connection(), folder_.store, message.node, message.messageClass, profile_);
    }
    HRESULT step(Walk& walk, IDispatch** item) {
        // next moves only while items remain, so repeated calls past the end keep returning null.
        if (walk.next < walk.messages.size()) *item = make(walk.messages[walk.next++]);
        return S_OK;
    }

    // Changes of the folder's items, from whichever thread made them.
    void watch() {
        // Registered once, however many connection points are asked for.
        if (observer_) return;
        // A weak pointer, so the observer does not keep the event source alive after Items is
        // gone.
        std::weak_ptr<EventSource> weak = events_;
        // Each event gets a callable that builds the Item, rather than a built Item. It looks up
        // the message's class when it runs, and a failed lookup yields null.
        const auto made = [connection = connection(), folder = folder_, profile = profile_](NodeId node) {
            return [connection, folder, profile, node]() -> IDispatch* {
                pst::MessageInfo info;
                if (FAILED(folder.store->file->message(node, info))) return nullptr;
                return newItem(connection, folder.store, node, info.messageClass, profile);
            };
        };
        observer_ = folder_.store->file->addObserver([weak, node = folder_.node, made](const pst::StoreChange& c) {
            const auto events = weak.lock();
            // Nothing is done while no client is advised.
            if (!events || !events->advised()) return;
            using Kind = pst::StoreChange::Kind;
            const bool here = c.folder == node;
            const bool before = c.previousFolder == node;
            switch (c.kind) {
                case Kind::MessageCreated:
                    if (here) events->fire(DISPID_Add, made(c.node));
                    break;
                case Kind::MessageModified:
                    if (here) events->fire(DISPID_Change, made(c.node));
                    break;
                case Kind::MessageDeleted:
                    if (here) events->fire(DISPID_Remove);
                    break;
                case Kind::MessageMoved:
                    // A move within the same folder fires nothing. Leaving fires Remove, and
                    // arriving fires Add.
                    if (before && !here) events->fire(DISPID_Remove);
                    if (here && !before) events->fire(DISPID_Add, made(c.node));
                    break;
                default:
                    break;
            }
        });
    }

    const FolderRef folder_;
    const pst::MailProfile profile_;
    const Filters filters_;
    const std::shared_ptr<EventSource> events_;
    // The id that addObserver() returned, used to remove the observer in the destructor.
    std::optional<uint64_t> observer_;
    Walk walk_;
    Walk found_;
};

}  // namespace

_Items* newItems(std::shared_ptr<Connection> connection, FolderRef folder, pst::MailProfile profile) {
    return new Items(std::move(connection), std::move(folder), std::move(profile));
}

IDispatch* newItem(std::shared_ptr<Connection> connection, std::shared_ptr<StoreRef> store, NodeId node,
                   const std::u16string& messageClass, pst::MailProfile profile) {
    // The cast picks one IDispatch path among the many interfaces Item derives from.
    return static_cast<_MailItem*>(
        new Item(std::move(connection), std::move(store), node, messageClass, std::move(profile)));
}

}  // namespace platform::outlookom
