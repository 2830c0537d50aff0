/*
 * Implements an ordered pointer list with optional ownership, and a fan-out of change
 * notifications. Each mutating TBaseList operation updates FItems, calls its virtual hook, records
 * the change type and calls DoChange, which forwards to the list's TSkinObjectChangeManager when
 * one exists. The manager counts nested updates and keeps a pending mark while any update is open.
 * It delivers to the registered TSkinObjectChangeLink objects and then to its own OnChange. Links
 * point back to their manager through FSender, so either side can detach the other when it is
 * destroyed. Handlers run from copies, and the list is checked again after they return, because a
 * handler may change the list or the links while it runs.
 */
#include "common/base_list.h"

#include <algorithm>
#include <exception>

#include "common/base_log.h"
#include "common/error.h"

namespace velto {

namespace {

// The bare throw rethrows the exception being handled, so this may only be called inside a catch
// handler; with no exception in flight it calls std::terminate.
std::string CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TBaseList

TBaseList::TBaseList(TObjectOwnership AObjectOwnership, bool AIsCreateObjectChangeManager)
    : FObjectOwnership(AObjectOwnership) {
    // Without a manager, DoChange, BeginUpdate, EndUpdate and the OnChange accessors do nothing.
    if (AIsCreateObjectChangeManager)
        FSkinObjectChangeManager = std::make_unique<TSkinObjectChangeManager>(this);
}

TBaseList::~TBaseList() {
    // A destructor must not throw: a failing handler is logged and the rest released quietly.
    try {
        if (FSkinObjectChangeManager)
            FSkinObjectChangeManager->BeginDestroy(this);
        // Removes every slot and reports each removal, freeing the items only when the list owns
        // them; if this throws part way, the leftover items are freed by the loop below.
        TBaseList::Clear(FObjectOwnership == ooOwned, true);
    } catch (...) {
        OutputDebugString("TBaseList.Destroy " + ClassName() + " " + CurrentErrorMessage());
    }
    // The manager goes before the leftover items are freed; its destructor detaches every link
    // that is still registered.
    FSkinObjectChangeManager.reset();
    if (FObjectOwnership == ooOwned) {
        // Each leftover item is freed under its own guard, last first, so one failing destructor
        // does not stop the rest.
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
            if (*it == nullptr)
                continue;
            try {
                TBaseList::FreeItem(*it);
            } catch (...) {
                OutputDebugString("TBaseList.Destroy " + ClassName() + " " + CurrentErrorMessage());
            }
        }
    }
    FItems.clear();
}

void TBaseList::CheckIndex(int AIndex, int ALimit) const {
    if (AIndex < 0 || AIndex > ALimit)
        throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

void TBaseList::ReserveOne() {
    // Capacity doubles, with at least 8 slots: from capacity 0 it reserves 8, and from a full list
    // of 8 it reserves 16.
    if (FItems.size() == FItems.capacity())
        FItems.reserve(std::max<std::size_t>(8, FItems.size() * 2));
}

// The raw overload checks no ownership: in an ooOwned list the pointer becomes owned anyway. The
// index is taken before DoAdd, so a hook that changes the list does not shift the returned value.
int TBaseList::Add(TObject* AObject) {
    FItems.push_back(AObject);
    int index = static_cast<int>(FItems.size()) - 1;
    DoAdd(AObject);
    FLastItemChangeTypes.Include(ictAdd);
    DoChange();
    return index;
}

int TBaseList::Add(std::unique_ptr<TObject> AObject) {
    // If this throws, AObject still holds the object and frees it on return.
    if (FObjectOwnership != ooOwned)
        throw EListError("A list that does not own its items cannot take ownership");
    // An allocation failure now throws while AObject still owns the object; afterwards push_back
    // has room and does not reallocate.
    ReserveOne();
    return Add(AObject.release());
}

int TBaseList::Insert(int AIndex, TObject* AObject) {
    // AIndex equal to Count appends.
    CheckIndex(AIndex, static_cast<int>(FItems.size()));
    FItems.insert(FItems.begin() + AIndex, AObject);
    DoInsert(AObject, AIndex);
    FLastItemChangeTypes.Include(ictAdd);
    DoChange();
    return AIndex;
}

int TBaseList::Insert(int AIndex, std::unique_ptr<TObject> AObject) {
    if (FObjectOwnership != ooOwned)
        throw EListError("A list that does not own its items cannot take ownership");
    // Checked before release, so a bad index frees the object through AObject instead of losing
    // it.
    CheckIndex(AIndex, static_cast<int>(FItems.size()));
    ReserveOne();
    return Insert(AIndex, AObject.release());
}

int TBaseList::Delete(int AIndex, bool AIsFree, bool AIsNeedDelete) {
    if (AIsFree && !AIsNeedDelete)
        throw EListError("Cannot free a list item and keep its slot");
    // The limit is Count-1, so an empty list rejects every index.
    CheckIndex(AIndex, static_cast<int>(FItems.size()) - 1);
    TObject* object = FItems[AIndex];
    DoDelete(object, AIndex);
    if (AIsNeedDelete) {
        // The handler may have rearranged the list; remove the slot that really holds the item.
        int slot = AIndex < static_cast<int>(FItems.size()) && FItems[AIndex] == object
                       ? AIndex
                       : IndexOf(object);
        if (slot >= 0)
            FItems.erase(FItems.begin() + slot);
    }
    // Null items are skipped, and a freeing error is logged so that the notification below still
    // happens.
    if (AIsFree && object != nullptr) {
        try {
            FreeItem(object);
        } catch (...) {
            OutputDebugString("TBaseList.Delete " + ClassName() + " " + CurrentErrorMessage());
        }
    }
    FLastItemChangeTypes.Include(ictDel);
    // Set even when the slot is kept (AIsNeedDelete false).
    FHasItemDeleted = true;
    DoChange();
    // The original AIndex comes back, even when the handler moved the item elsewhere.
    return AIndex;
}

int TBaseList::Remove(TObject* AObject, bool AIsFree, bool AIsNeedDelete) {
    // Only the first slot holding AObject goes; duplicates stay in the list.
    int index = IndexOf(AObject);
    if (index >= 0)
        Delete(index, AIsFree, AIsNeedDelete);
    return index;
}

void TBaseList::Clear(bool AIsFree, bool AIsNeedDelete) {
    if (AIsFree && !AIsNeedDelete)
        throw EListError("Cannot free a list item and keep its slot");
    // Walks backwards, so deleting slot i leaves the indexes below it unchanged.
    for (int i = static_cast<int>(FItems.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(FItems.size()))
            continue; // a handler shortened the list
        Delete(i, AIsFree, AIsNeedDelete);
    }
    // Also drops any slots a handler added during the loop, without reporting them; without
    // AIsNeedDelete every item is reported but kept.
    if (AIsNeedDelete)
        FItems.clear();
}

int TBaseList::IndexOf(const TObject* AObject) const {
    // Compares addresses, not contents.
    auto it = std::find(FItems.begin(), FItems.end(), AObject);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TBaseList::Sort(const TListSortCompare& ACompare) {
    // BeginUpdate also clears LastItemChangeTypes and HasItemDeleted, and Sort records no change
    // type.
    BeginUpdate();
    try {
        // Sorted aside: a comparison that throws half-way must not lose or duplicate items.
        std::vector<TObject*> sorted = FItems;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&ACompare](TObject* A, TObject* B) { return ACompare(A, B) < 0; });
        // FItems is replaced only after the sort succeeds, so a throwing comparison leaves the
        // original order.
        FItems.swap(sorted);
    } catch (...) {
        // AIsForce closes every open update, including any the caller opened, and delivers a
        // change that is still pending.
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

void TBaseList::Move(int ASrcIndex, int ADestIndex) {
    int last = static_cast<int>(FItems.size()) - 1;
    CheckIndex(ASrcIndex, last);
    // The destination counts in the list without the moved item; checked before anything
    // changes so that a bad destination cannot drop the item.
    CheckIndex(ADestIndex, last);
    // Example: with [A,B,C], Move(0,2) erases A to give [B,C], then Insert(2,A) gives [B,C,A]. The
    // last index of the full list equals the size of the shortened list, which is the largest
    // valid insert position.
    TObject* object = FItems[ASrcIndex];
    FItems.erase(FItems.begin() + ASrcIndex);
    Insert(ADestIndex, object);
    // Insert has already recorded ictAdd and notified; this adds ictMove and sends a second
    // notification.
    FLastItemChangeTypes.Include(ictMove);
    DoChange();
}

void TBaseList::BeginUpdate() {
    // A nested BeginUpdate also resets these records, so they only cover changes made since the
    // innermost one began.
    FHasItemDeleted = false;
    FLastItemChangeTypes.clear();
    if (FSkinObjectChangeManager)
        FSkinObjectChangeManager->BeginUpdate();
}

void TBaseList::EndUpdate(bool AIsForce) {
    if (FSkinObjectChangeManager)
        FSkinObjectChangeManager->EndUpdate(AIsForce);
}

int TBaseList::GetCount() const {
    return static_cast<int>(FItems.size());
}

TObject* TBaseList::GetItem(int AIndex) const {
    // A null result cannot be told apart from a null item stored in the list.
    if (AIndex < 0 || AIndex >= static_cast<int>(FItems.size()))
        return nullptr;
    return FItems[AIndex];
}

void TBaseList::SetItem(int AIndex, TObject* AValue) {
    CheckIndex(AIndex, static_cast<int>(FItems.size()) - 1);
    FItems[AIndex] = AValue;
    FLastItemChangeTypes.Include(ictSetItem);
    DoChange();
}

TNotifyEvent TBaseList::GetOnChange() const {
    // Returns a copy of the manager's handler.
    return FSkinObjectChangeManager ? FSkinObjectChangeManager->OnChange() : TNotifyEvent();
}

void TBaseList::SetOnChange(TNotifyEvent AValue) {
    if (FSkinObjectChangeManager)
        FSkinObjectChangeManager->SetOnChange(std::move(AValue));
}

void TBaseList::DoChange() {
    if (FSkinObjectChangeManager)
        FSkinObjectChangeManager->DoChange(this);
}

void TBaseList::DoAdd(TObject*) {}

void TBaseList::DoInsert(TObject*, int) {}

void TBaseList::DoDelete(TObject* AObject, int AIndex) {
    if (FOnItemDelete) {
        // The copy keeps the function alive if the handler reassigns OnItemDelete.
        TItemDeleteEvent handler = FOnItemDelete; // the handler may replace itself
        handler(this, AObject, AIndex);
    }
}

void TBaseList::FreeItem(TObject* AObject) {
    // Runs the derived destructor through TObject's virtual destructor.
    delete AObject;
}

// ---------------------------------------------------------------------------------------------
// TSkinObjectChangeLink

TSkinObjectChangeLink::~TSkinObjectChangeLink() {
    FOnChange = nullptr;
    // FSender is null when the link was never registered, or when its manager has already detached
    // it.
    if (FSender)
        FSender->UnRegisterChanges(this);
}

// Handlers run from a copy, so a handler may free the link it belongs to.
void TSkinObjectChangeLink::DoChange(TObject* Sender) {
    if (FOnChange) {
        // Runs from a copy, so the handler may destroy this link or replace FOnChange.
        TNotifyEvent handler = FOnChange;
        handler(Sender);
    }
}

void TSkinObjectChangeLink::DoDestroy(TObject* Sender) {
    if (FOnDestroy) {
        TNotifyEvent handler = FOnDestroy;
        handler(Sender);
    }
}

// ---------------------------------------------------------------------------------------------
// TSkinObjectChangeManager

TSkinObjectChangeManager::TSkinObjectChangeManager(TBaseList* AOwner)
    : FOwner(AOwner), FLinks(std::make_unique<TBaseList>(ooReference, false)) {}

TSkinObjectChangeManager::~TSkinObjectChangeManager() {
    // The same reset as BeginDestroy; FLinks was created without a manager, so detaching links
    // sends no notifications.
    FIsDestroy = true;
    FChanged = false;
    FUpdateCount = 0;
    FOnChange = nullptr;
    // Links outlive the manager; they must not try to unregister from it later.
    for (int i = FLinks->GetCount() - 1; i >= 0; --i)
        UnRegisterChanges(static_cast<TSkinObjectChangeLink*>(FLinks->GetItem(i)));
    // FLinks is ooReference, so this never frees links; they belong to their owners.
    FLinks->Clear(false, true);
    FLinks.reset();
}

void TSkinObjectChangeManager::ForEachLink(
    const std::function<void(TSkinObjectChangeLink*)>& AAction) {
    // Handlers may unregister or free any link, so walk a snapshot and only touch links that
    // are still registered when their turn comes.
    std::vector<TSkinObjectChangeLink*> links;
    // The snapshot keeps the walk stable while handlers unregister links or register new ones;
    // links added meanwhile are not called this round.
    links.reserve(static_cast<std::size_t>(FLinks->GetCount()));
    for (int i = 0; i < FLinks->GetCount(); ++i)
        links.push_back(static_cast<TSkinObjectChangeLink*>(FLinks->GetItem(i)));
    // Walks backwards: the last registered link is called first.
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if (FLinks->IndexOf(*it) >= 0)
            AAction(*it);
    }
}

void TSkinObjectChangeManager::BeginDestroy(TObject* Sender) {
    // With the update count zeroed, the per-item notifications that the list's destructor sends
    // next reach the links at once; only the manager's own OnChange is gone.
    FIsDestroy = true;
    FChanged = false;
    FUpdateCount = 0;
    FOnChange = nullptr;
    DoDestroy(Sender);
}

void TSkinObjectChangeManager::DoChange(TObject* Sender) {
    FChanged = true;
    // While an update is open, only the mark is set.
    if (FUpdateCount > 0)
        return;
    // Links are called first, and the manager's own OnChange last.
    ForEachLink([Sender](TSkinObjectChangeLink* ALink) { ALink->DoChange(Sender); });
    if (FOnChange) {
        TNotifyEvent handler = FOnChange; // the handler may replace itself
        handler(this);
    }
}

void TSkinObjectChangeManager::DoDestroy(TObject* Sender) {
    ForEachLink([Sender](TSkinObjectChangeLink* ALink) { ALink->DoDestroy(Sender); });
}

void TSkinObjectChangeManager::BeginUpdate() {
    ++FUpdateCount;
}

void TSkinObjectChangeManager::EndUpdate(bool AIsForce) {
    // The count never goes below zero; an EndUpdate without a matching BeginUpdate still delivers
    // a pending change.
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (AIsForce)
        FUpdateCount = 0;
    if (FUpdateCount == 0 && FChanged) {
        FChanged = false;
        // The sender is the owning list, not whoever caused the pending change.
        DoChange(FOwner);
    }
}

int TSkinObjectChangeManager::LinkCount() const {
    return FLinks->GetCount();
}

void TSkinObjectChangeManager::RegisterChanges(TSkinObjectChangeLink* AValue) {
    if (AValue == nullptr)
        return;
    // Moves the link from its previous manager. Registering again with this same manager puts it
    // at the end of FLinks, so it is then called first.
    if (AValue->FSender != nullptr)
        AValue->FSender->UnRegisterChanges(AValue);
    AValue->FSender = this;
    FLinks->Add(AValue);
}

void TSkinObjectChangeManager::UnRegisterChanges(TSkinObjectChangeLink* AValue) {
    int index = FLinks->IndexOf(AValue);
    if (index < 0)
        return;
    // Cleared, so that the link's destructor does not call back into this manager.
    AValue->FSender = nullptr;
    FLinks->Delete(index, false, true);
}

} // namespace velto
