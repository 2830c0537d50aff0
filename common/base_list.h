#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace velto {

// Common base of everything a list can hold and of everything that sends change notifications,
// so handlers can tell senders apart by address.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;

    // Name used in diagnostics; classes that show up in logs override it.
    virtual std::string ClassName() const { return "TObject"; }
};

enum TObjectOwnership : int {
    ooReference = 0, // the list never frees its items
    ooOwned = 1,     // the list frees its items when it is cleared or destroyed
};

enum TItemChangeType : int {
    ictAdd = 0,
    ictDel = 1,
    ictMove = 2,
    ictSetItem = 3,
};

// A set of TItemChangeType values.
class TItemChangeTypes {
public:
    constexpr TItemChangeTypes() = default;
    constexpr TItemChangeTypes(std::initializer_list<TItemChangeType> AValues) {
        for (TItemChangeType value : AValues)
            Include(value);
    }

    constexpr bool Contains(TItemChangeType AValue) const { return (FBits & Bit(AValue)) != 0; }
    constexpr void Include(TItemChangeType AValue) { FBits |= Bit(AValue); }
    constexpr void Exclude(TItemChangeType AValue) { FBits &= static_cast<uint8_t>(~Bit(AValue)); }
    constexpr bool empty() const { return FBits == 0; }
    constexpr void clear() { FBits = 0; }

    friend constexpr bool operator==(TItemChangeTypes, TItemChangeTypes) = default;

private:
    static constexpr uint8_t Bit(TItemChangeType AValue) {
        return static_cast<uint8_t>(1u << static_cast<unsigned>(AValue));
    }
    uint8_t FBits = 0;
};

// Raised for each item leaving a list, before its slot is removed or the item freed.
using TItemDeleteEvent = std::function<void(TObject* Sender, TObject* AObject, int AIndex)>;
// Change notification; Sender tells which list or manager sent it.
using TNotifyEvent = std::function<void(TObject* Sender)>;
// Negative, zero or positive as Item1 sorts before, with or after Item2.
using TListSortCompare = std::function<int(TObject* Item1, TObject* Item2)>;

class TSkinObjectChangeManager;

// Ordered list of object pointers, optionally owning them, that reports every change through an
// optional change manager. Null items are allowed. Every list of the configuration model derives
// from it, usually through TTypedList.
//
// Handlers (OnItemDelete, OnChange, links) run synchronously inside the list operation. They
// may change links, but must not destroy the list that is notifying them.
class TBaseList : public TObject {
public:
    TBaseList(TObjectOwnership AObjectOwnership, bool AIsCreateObjectChangeManager);
    // Links get OnDestroy first, then the items leave one by one, last first, each reported like
    // a Delete. Only TBaseList's own operations run here: derived classes are already gone.
    ~TBaseList() override;
    TBaseList(const TBaseList&) = delete;
    TBaseList& operator=(const TBaseList&) = delete;

    std::string ClassName() const override { return "TBaseList"; }

    // Returns the index of the new item.
    virtual int Add(TObject* AObject);
    // Takes ownership; only an ooOwned list accepts it (EListError otherwise, object freed).
    int Add(std::unique_ptr<TObject> AObject);
    // Places AObject at AIndex (0..Count) and returns AIndex; EListError outside that range.
    virtual int Insert(int AIndex, TObject* AObject);
    int Insert(int AIndex, std::unique_ptr<TObject> AObject);
    // Reports the item at AIndex as deleted; AIsNeedDelete removes its slot, AIsFree frees it
    // (freeing errors are logged, not raised). Freeing but keeping the slot would leave a
    // dangling pointer, so AIsFree without AIsNeedDelete raises EListError. Returns AIndex.
    virtual int Delete(int AIndex, bool AIsFree, bool AIsNeedDelete);
    // Deletes the first slot holding AObject; returns its index, or -1 (and does nothing).
    virtual int Remove(TObject* AObject, bool AIsFree, bool AIsNeedDelete);
    // Deletes every item, last first, with one notification each.
    virtual void Clear(bool AIsFree, bool AIsNeedDelete);
    // First index holding AObject, or -1.
    virtual int IndexOf(const TObject* AObject) const;
    // Stable; delivered as one update, recording no change type of its own. Comparison errors
    // propagate and leave the order unchanged.
    virtual void Sort(const TListSortCompare& ACompare);
    // Moves the item so that it ends up at ADestIndex. Delivers two notifications outside an
    // update: one from the insert (ictAdd), one for the move (ictMove).
    void Move(int ASrcIndex, int ADestIndex);

    virtual void BeginUpdate();
    // AIsForce ends all nested updates at once.
    virtual void EndUpdate(bool AIsForce);

    virtual int GetCount() const;
    int Count() const { return GetCount(); }
    // Null outside 0..Count-1.
    TObject* GetItem(int AIndex) const;
    // Overwrites the slot. The old item is neither freed nor reported: in an ooOwned list the
    // caller takes it over.
    void SetItem(int AIndex, TObject* AValue);

    // The manager's handler; empty, and setting ignored, for a list without a manager.
    TNotifyEvent GetOnChange() const;
    void SetOnChange(TNotifyEvent AValue);

    const TItemDeleteEvent& OnItemDelete() const { return FOnItemDelete; }
    void SetOnItemDelete(TItemDeleteEvent AValue) { FOnItemDelete = std::move(AValue); }
    // Both are reset by BeginUpdate, so after an update they describe what it did.
    bool HasItemDeleted() const { return FHasItemDeleted; }
    void SetHasItemDeleted(bool AValue) { FHasItemDeleted = AValue; }
    TItemChangeTypes LastItemChangeTypes() const { return FLastItemChangeTypes; }
    void SetLastItemChangeTypes(TItemChangeTypes AValue) { FLastItemChangeTypes = AValue; }
    TObjectOwnership ObjectOwnership() const { return FObjectOwnership; }
    void SetObjectOwnership(TObjectOwnership AValue) { FObjectOwnership = AValue; }
    // Null when the list was created without one.
    TSkinObjectChangeManager* SkinObjectChangeManager() const {
        return FSkinObjectChangeManager.get();
    }

protected:
    // Sends a change notification through the manager, if any.
    virtual void DoChange();
    // Hooks for derived lists, called after the item is in place.
    virtual void DoAdd(TObject* AObject);
    virtual void DoInsert(TObject* AObject, int AIndex);
    // Raises OnItemDelete; called while the item is still in its slot.
    virtual void DoDelete(TObject* AObject, int AIndex);
    // Releases an item the list frees; may throw, Delete logs it and goes on. The destructor
    // only uses this base version.
    virtual void FreeItem(TObject* AObject);

private:
    void CheckIndex(int AIndex, int ALimit) const;
    // Room for one more slot, so that handing over a unique_ptr cannot fail half-way.
    void ReserveOne();

    std::vector<TObject*> FItems;
    std::unique_ptr<TSkinObjectChangeManager> FSkinObjectChangeManager;
    TObjectOwnership FObjectOwnership;
    TItemChangeTypes FLastItemChangeTypes;
    bool FHasItemDeleted = false;
    TItemDeleteEvent FOnItemDelete;
};

// A list whose items are all T (or null). Derived lists add lookups and a ClassName. Raw
// pointers still go in through the TObject* overloads: put nothing but T there, since Items
// does not check the type.
template <class T> class TTypedList : public TBaseList {
public:
    using TBaseList::Add;
    using TBaseList::Insert;
    using TBaseList::TBaseList;

    T* Items(int AIndex) const { return static_cast<T*>(GetItem(AIndex)); }
    void SetItems(int AIndex, T* AValue) { SetItem(AIndex, AValue); }

    // Templates, so that a unique_ptr to T or to a class derived from it is an exact match
    // rather than competing with the unique_ptr<TObject> overload.
    template <class U>
    requires std::derived_from<U, T>
    int Add(std::unique_ptr<U> AItem) {
        return TBaseList::Add(std::unique_ptr<TObject>(std::move(AItem)));
    }
    template <class U>
    requires std::derived_from<U, T>
    int Insert(int AIndex, std::unique_ptr<U> AItem) {
        return TBaseList::Insert(AIndex, std::unique_ptr<TObject>(std::move(AItem)));
    }

    // Walks by index, so it stays valid when the list reallocates; do not add or delete while
    // iterating.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        iterator() = default;
        iterator(const TTypedList* AList, int AIndex) : FList(AList), FIndex(AIndex) {}

        T* operator*() const { return FList->Items(FIndex); }
        iterator& operator++() {
            ++FIndex;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++FIndex;
            return old;
        }
        bool operator==(const iterator&) const = default;

    private:
        const TTypedList* FList = nullptr;
        int FIndex = 0;
    };

    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, GetCount()); }
};

// Receives the notifications of one manager. Owned by whoever wants the notifications; it
// unregisters itself when destroyed, and may be destroyed from inside its own handlers.
class TSkinObjectChangeLink : public TObject {
public:
    TSkinObjectChangeLink() = default;
    ~TSkinObjectChangeLink() override;
    TSkinObjectChangeLink(const TSkinObjectChangeLink&) = delete;
    TSkinObjectChangeLink& operator=(const TSkinObjectChangeLink&) = delete;

    std::string ClassName() const override { return "TSkinObjectChangeLink"; }

    virtual void DoChange(TObject* Sender);
    virtual void DoDestroy(TObject* Sender);

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent AValue) { FOnChange = std::move(AValue); }
    const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
    void SetOnDestroy(TNotifyEvent AValue) { FOnDestroy = std::move(AValue); }
    // The manager this link is registered with, or null.
    TSkinObjectChangeManager* Sender() const { return FSender; }

private:
    friend class TSkinObjectChangeManager;

    TSkinObjectChangeManager* FSender = nullptr;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnDestroy;
};

// Created and owned by a list: holds its changes during updates and fans them out to the
// registered links (last registered first) and to its own OnChange.
class TSkinObjectChangeManager : public TObject {
public:
    explicit TSkinObjectChangeManager(TBaseList* AOwner);
    ~TSkinObjectChangeManager() override;
    TSkinObjectChangeManager(const TSkinObjectChangeManager&) = delete;
    TSkinObjectChangeManager& operator=(const TSkinObjectChangeManager&) = delete;

    std::string ClassName() const override { return "TSkinObjectChangeManager"; }

    // Start of the owner's destruction: drops pending state and OnChange, tells the links.
    virtual void BeginDestroy(TObject* Sender);
    // Delivers at once, or marks the change pending while an update is open. The mark is not
    // reset by delivery, so a later EndUpdate reaching zero delivers again.
    virtual void DoChange(TObject* Sender);
    virtual void DoDestroy(TObject* Sender);
    virtual void BeginUpdate();
    // Delivers a pending change, with the owning list as sender, once no update remains open.
    virtual void EndUpdate(bool AIsForce);

    int LinkCount() const;
    // A link already registered anywhere is moved here, so it is never in two places.
    void RegisterChanges(TSkinObjectChangeLink* AValue);
    // Nothing happens for a link that is not registered here.
    void UnRegisterChanges(TSkinObjectChangeLink* AValue);

    int UpdateCount() const { return FUpdateCount; }
    bool IsDestroy() const { return FIsDestroy; }
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent AValue) { FOnChange = std::move(AValue); }

private:
    // Calls AAction on each link, last registered first, skipping links that handlers have
    // unregistered or freed in the meantime.
    void ForEachLink(const std::function<void(TSkinObjectChangeLink*)>& AAction);

    TBaseList* FOwner;
    std::unique_ptr<TBaseList> FLinks;
    bool FChanged = false;
    int FUpdateCount = 0;
    TNotifyEvent FOnChange;
    bool FIsDestroy = false;
};

} // namespace velto
