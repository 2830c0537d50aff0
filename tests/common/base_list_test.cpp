/*
 * Tests the object list TBaseList, its typed form TTypedList, and the change manager and links it
 * notifies. Items are TTestItem objects that add "free <name>" to the fixture's Log when
 * destroyed, and Watch adds "change" and "delete <name> <index>" from the list's events, so each
 * test reads the exact order of notifications, deletions and frees from one vector. A list built
 * with true as its second argument gets a TSkinObjectChangeManager, whose BeginUpdate and
 * EndUpdate hold notifications; LastItemChangeTypes and HasItemDeleted record what happened.
 * Refused calls throw EListError and leave list and log untouched.
 */
#include "common/base_list.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "support/debugger_capture.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using TLog = std::vector<std::string>;

// Records its own destruction, so tests see when and in which order items are freed.
class TTestItem : public TObject {
public:
    // FLog must outlive the item; Log is a fixture member, so it is still alive when lists
    // declared in a test body are destroyed.
    TTestItem(TLog* ALog, std::string AName, int AValue)
        : Name(std::move(AName)), Value(AValue), FLog(ALog) {}
    ~TTestItem() override { FLog->push_back("free " + Name); }
    std::string ClassName() const override { return "TTestItem"; }

    std::string Name;
    int Value;

private:
    TLog* FLog;
};

// A derived type, so a test can show Add takes a unique_ptr to a subclass.
class TSpecialItem : public TTestItem {
public:
    using TTestItem::TTestItem;
};

class TTestItemList : public TTypedList<TTestItem> {
public:
    using TTypedList::TTypedList;
    std::string ClassName() const override { return "TTestItemList"; }

    // Skips null slots and returns the first match, or nullptr when no item has the name.
    TTestItem* FindByName(const std::string& AName) const {
        for (TTestItem* item : *this)
            if (item != nullptr && item->Name == AName)
                return item;
        return nullptr;
    }
};

class BaseListTest : public testing::Test {
protected:
    std::unique_ptr<TTestItem> Item(const std::string& AName, int AValue = 0) {
        return std::make_unique<TTestItem>(&Log, AName, AValue);
    }

    // Owned items a, b, ... added to AList, then the record of that setup wiped.
    void Fill(TBaseList& AList, std::initializer_list<const char*> ANames) {
        for (const char* name : ANames)
            AList.Add(Item(name));
        Reset(AList);
    }

    void Reset(TBaseList& AList) {
        AList.SetLastItemChangeTypes({});
        Log.clear();
    }

    // Logs every notification the list sends and every item it reports as deleted.
    void Watch(TBaseList& AList) {
        AList.SetOnChange([this](TObject*) { Log.push_back("change"); });
        // Checks that each deletion names this list as sender; the index is the slot the item held
        // at that moment.
        AList.SetOnItemDelete([this, &AList](TObject* ASender, TObject* AObject, int AIndex) {
            EXPECT_EQ(ASender, &AList);
            Log.push_back("delete " + NameOf(AObject) + " " + std::to_string(AIndex));
        });
    }

    // Null slots and objects that are not TTestItem both print as "null".
    static std::string NameOf(TObject* AObject) {
        auto* item = dynamic_cast<TTestItem*>(AObject);
        return item ? item->Name : "null";
    }

    // Joins the names in slot order, e.g. "a,null,b".
    static std::string Names(const TBaseList& AList) {
        std::string result;
        for (int i = 0; i < AList.Count(); ++i)
            result += (i ? "," : "") + NameOf(AList.GetItem(i));
        return result;
    }

    int CountOf(const std::string& ALine) const {
        return static_cast<int>(std::count(Log.begin(), Log.end(), ALine));
    }

    TLog Log;
};

TEST_F(BaseListTest, GetItemOutsideRangeIsNull) {
    // The extreme indexes check that no index, however large or negative, reaches past the range
    // check.
    TBaseList list(ooOwned, true);
    Fill(list, {"a", "b"});
    EXPECT_EQ(NameOf(list.GetItem(0)), "a");
    EXPECT_EQ(NameOf(list.GetItem(1)), "b");
    for (int index : {-1, 2, 100, INT_MIN, INT_MAX})
        EXPECT_EQ(list.GetItem(index), nullptr) << index;
}

TEST_F(BaseListTest, AddAndInsertPlaceItemsAndReturnIndexes) {
    TBaseList list(ooOwned, true);
    Watch(list);
    auto a = Item("a");
    TTestItem* rawA = a.get();
    EXPECT_EQ(list.Add(std::move(a)), 0);
    EXPECT_EQ(list.Add(Item("b")), 1);
    EXPECT_EQ(list.Insert(0, Item("c")), 0);
    // Inserting at Count appends: index 3 on a list of three.
    EXPECT_EQ(list.Insert(3, Item("d")), 3);
    // Null slots are allowed through Add and Insert alike.
    EXPECT_EQ(list.Add(nullptr), 4);
    EXPECT_EQ(list.Insert(2, nullptr), 2);

    EXPECT_EQ(Names(list), "c,a,null,b,d,null");
    EXPECT_EQ(list.GetCount(), 6);
    // One change per Add or Insert, six calls in all; repeated adds record ictAdd only once.
    EXPECT_EQ(CountOf("change"), 6);
    EXPECT_EQ(list.LastItemChangeTypes(), TItemChangeTypes({ictAdd}));
    EXPECT_FALSE(list.HasItemDeleted());

    EXPECT_EQ(list.IndexOf(rawA), 1);
    // IndexOf finds the first null slot, at 2, not the one at 5.
    EXPECT_EQ(list.IndexOf(nullptr), 2);
    auto stranger = Item("x");
    EXPECT_EQ(list.IndexOf(stranger.get()), -1);
}

TEST_F(BaseListTest, OutOfRangeAndForbiddenCallsRaiseListErrorAndChangeNothing) {
    struct TCase {
        const char* Name;
        std::function<void(TBaseList&)> Call;
        const char* Message;
    };
    // Insert accepts up to Count (3 here), so 4 is its first bad index, while Delete, SetItem and
    // Move accept only up to Count - 1; the message carries the bad index in parentheses. Freeing
    // an item while keeping its slot is refused outright.
    const TCase cases[] = {
        {"Insert(-1)", [](TBaseList& l) { l.Insert(-1, nullptr); }, "(-1)"},
        {"Insert(Count+1)", [](TBaseList& l) { l.Insert(4, nullptr); }, "(4)"},
        {"Insert owned (Count+1)", [this](TBaseList& l) { l.Insert(4, Item("x")); }, "(4)"},
        {"Delete(-1)", [](TBaseList& l) { l.Delete(-1, true, true); }, "(-1)"},
        {"Delete(Count)", [](TBaseList& l) { l.Delete(3, false, true); }, "(3)"},
        {"SetItem(-1)", [](TBaseList& l) { l.SetItem(-1, nullptr); }, "(-1)"},
        {"SetItem(Count)", [](TBaseList& l) { l.SetItem(3, nullptr); }, "(3)"},
        {"Move src -1", [](TBaseList& l) { l.Move(-1, 0); }, "(-1)"},
        {"Move src Count", [](TBaseList& l) { l.Move(3, 0); }, "(3)"},
        {"Move dest -1", [](TBaseList& l) { l.Move(0, -1); }, "(-1)"},
        {"Move dest Count", [](TBaseList& l) { l.Move(0, 3); }, "(3)"},
        {"Delete free keep slot", [](TBaseList& l) { l.Delete(0, true, false); }, "keep its slot"},
        {"Clear free keep slots", [](TBaseList& l) { l.Clear(true, false); }, "keep its slot"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBaseList list(ooOwned, true);
        Fill(list, {"a", "b", "c"});
        Watch(list);
        try {
            c.Call(list);
            // Reached only when the call did not throw.
            ADD_FAILURE() << "no EListError";
        } catch (const EListError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Message));
        }
        EXPECT_EQ(Names(list), "a,b,c");
        EXPECT_TRUE(list.LastItemChangeTypes().empty());
        EXPECT_FALSE(list.HasItemDeleted());
        // Only a refused unique_ptr may have been released; no event, no notification.
        EXPECT_THAT(Log, testing::AnyOf(ElementsAre(), ElementsAre("free x")));
        Log.clear();
    }
}

TEST_F(BaseListTest, ReferenceListRefusesToTakeOwnership) {
    TBaseList list(ooReference, true);
    Watch(list);
    // The refused unique_ptrs are still freed, as "free x" and "free y" in Log show, and the list
    // stays empty.
    EXPECT_THROW(list.Add(Item("x")), EListError);
    EXPECT_THROW(list.Insert(0, Item("y")), EListError);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_THAT(Log, ElementsAre("free x", "free y"));
}

TEST_F(BaseListTest, DeleteFlagsDecideWhetherSlotGoesAndItemIsFreed) {
    struct TCase {
        bool Free;
        bool NeedDelete;
        const char* NamesAfter;
        std::vector<std::string> LogAfter;
    };
    // Free and NeedDelete: slot removed and item freed. Only NeedDelete: slot removed, item left
    // for the caller. Neither: slot and item both stay, yet the event and change still fire. The
    // delete event always comes before the free, and the change last.
    const TCase cases[] = {
        {true, true, "a,c", {"delete b 1", "free b", "change"}},
        {false, true, "a,c", {"delete b 1", "change"}},
        {false, false, "a,b,c", {"delete b 1", "change"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "free=" << c.Free << " needDelete=" << c.NeedDelete);
        TBaseList list(ooOwned, true);
        Fill(list, {"a", "b", "c"});
        TObject* b = list.GetItem(1);
        Watch(list);

        EXPECT_EQ(list.Delete(1, c.Free, c.NeedDelete), 1);
        EXPECT_EQ(Names(list), c.NamesAfter);
        EXPECT_EQ(Log, c.LogAfter);
        EXPECT_EQ(list.LastItemChangeTypes(), TItemChangeTypes({ictDel}));
        EXPECT_TRUE(list.HasItemDeleted());
        // The only case where the item is out of the list and not freed, so the test must delete
        // it.
        if (!c.Free && c.NeedDelete)
            delete b; // out of the list and not freed: ours now
        Log.clear();
    }
}

TEST_F(BaseListTest, ClearReportsEveryItemLastFirst) {
    {
        TBaseList list(ooOwned, true);
        Fill(list, {"a", "b", "c"});
        Watch(list);
        // Clear works from the last slot down, each item with its own event, free and change, so
        // the reported indexes are 2, 1, 0.
        list.Clear(true, true);
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_THAT(Log, ElementsAre("delete c 2", "free c", "change", "delete b 1", "free b",
                                     "change", "delete a 0", "free a", "change"));
        EXPECT_TRUE(list.HasItemDeleted());
    }
    Log.clear();
    {
        TBaseList list(ooOwned, true);
        Fill(list, {"a", "b", "c"});
        Watch(list);
        // Keeping slots and freeing nothing still reports every item; the list still owns them
        // afterwards.
        list.Clear(false, false);
        EXPECT_EQ(Names(list), "a,b,c");
        EXPECT_THAT(Log, ElementsAre("delete c 2", "change", "delete b 1", "change", "delete a 0",
                                     "change"));
        // Handlers are removed so the destructor's deletions add no events, leaving only the
        // frees, which also run last first.
        list.SetOnItemDelete(nullptr);
        list.SetOnChange(nullptr);
        Log.clear();
    }
    EXPECT_THAT(Log, ElementsAre("free c", "free b", "free a"));
}

TEST_F(BaseListTest, DestroyFreesOnlyOwnedItems) {
    {
        // No manager here; destroying an owned list frees its items from the last one down.
        auto list = std::make_unique<TBaseList>(ooOwned, false);
        Fill(*list, {"a", "b", "c"});
        list.reset();
        EXPECT_THAT(Log, ElementsAre("free c", "free b", "free a"));
    }
    Log.clear();
    auto a = Item("a");
    auto b = Item("b");
    {
        // A reference list frees nothing when destroyed; a and b go with their unique_ptrs at the
        // end of the test.
        TBaseList list(ooReference, true);
        list.Add(a.get());
        list.Add(b.get());
        list.Add(nullptr);
    }
    EXPECT_THAT(Log, ElementsAre());
    EXPECT_EQ(a->Name, "a");
}

TEST_F(BaseListTest, RemoveDeletesFirstSlotOrDoesNothing) {
    auto a = Item("a");
    auto b = Item("b");
    auto absent = Item("x");
    TBaseList list(ooReference, true);
    list.Add(a.get());
    list.Add(b.get());
    list.Add(a.get());
    Reset(list);
    Watch(list);

    // An absent item returns -1 with no event, no change and nothing recorded.
    EXPECT_EQ(list.Remove(absent.get(), false, true), -1);
    EXPECT_THAT(Log, ElementsAre());
    EXPECT_TRUE(list.LastItemChangeTypes().empty());
    EXPECT_FALSE(list.HasItemDeleted());

    // Only the first of the two slots holding a is removed.
    EXPECT_EQ(list.Remove(a.get(), false, true), 0);
    EXPECT_EQ(Names(list), "b,a");
    EXPECT_THAT(Log, ElementsAre("delete a 0", "change"));
    EXPECT_EQ(list.LastItemChangeTypes(), TItemChangeTypes({ictDel}));
}

TEST_F(BaseListTest, UpdateHoldsChangesAndRecordsWhatHappened) {
    TBaseList list(ooOwned, true);
    Watch(list);
    list.Add(Item("old"));
    list.Delete(0, true, true);
    Log.clear();

    list.BeginUpdate();
    // BeginUpdate clears what the earlier add and delete recorded.
    EXPECT_TRUE(list.LastItemChangeTypes().empty());
    EXPECT_FALSE(list.HasItemDeleted());
    list.Add(Item("a"));
    list.Add(Item("b"));
    list.Delete(0, true, true);
    // Changes made during an update are recorded but not announced; EndUpdate then sends a single
    // change.
    EXPECT_EQ(list.LastItemChangeTypes(), TItemChangeTypes({ictAdd, ictDel}));
    EXPECT_TRUE(list.HasItemDeleted());
    EXPECT_EQ(CountOf("change"), 0);

    list.EndUpdate(false);
    EXPECT_EQ(CountOf("change"), 1);
    EXPECT_EQ(Names(list), "b");
}

TEST_F(BaseListTest, NestedUpdatesEndWithLastEndUpdateOrOneForcedOne) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        TBaseList list(ooOwned, true);
        Watch(list);
        list.BeginUpdate();
        list.BeginUpdate();
        list.Add(Item("a"));
        // Each BeginUpdate adds one to the manager's count.
        EXPECT_EQ(list.SkinObjectChangeManager()->UpdateCount(), 2);

        // A forced EndUpdate drops the count straight to zero and delivers; an unforced one only
        // lowers it by one.
        list.EndUpdate(force);
        EXPECT_EQ(CountOf("change"), force ? 1 : 0);
        EXPECT_EQ(list.SkinObjectChangeManager()->UpdateCount(), force ? 0 : 1);
        if (!force) {
            list.EndUpdate(false);
            EXPECT_EQ(CountOf("change"), 1);
            EXPECT_EQ(list.SkinObjectChangeManager()->UpdateCount(), 0);
        }
        Log.clear();
    }
}

TEST_F(BaseListTest, MoveReinsertsItemAndNotifiesTwice) {
    struct TCase {
        int Src;
        int Dest;
        const char* Expected;
    };
    const TCase cases[] = {
        {0, 3, "b,c,d,a"}, {3, 0, "d,a,b,c"}, {1, 2, "a,c,b,d"}, {2, 2, "a,b,c,d"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Src << " -> " << c.Dest);
        TBaseList list(ooOwned, true);
        Fill(list, {"a", "b", "c", "d"});
        Watch(list);
        list.Move(c.Src, c.Dest);
        EXPECT_EQ(Names(list), c.Expected);
        EXPECT_THAT(Log, ElementsAre("change", "change"));
        EXPECT_EQ(list.LastItemChangeTypes(), TItemChangeTypes({ictAdd, ictMove}));
        EXPECT_FALSE(list.HasItemDeleted());
        Log.clear();
    }
}

TEST_F(BaseListTest, SetItemReplacesSlotWithoutReleasingOldItem) {
    TBaseList list(ooOwned, true);
    Fill(list, {"a", "b"});
    Watch(list);
    // SetItem does not free the old item, so the unique_ptr takes it over and frees it when the
    // test ends.
    std::unique_ptr<TObject> old(list.GetItem(1)); // the caller takes the old item over
    list.SetItem(1, Item("x").release());
    EXPECT_EQ(Names(list), "a,x");
    EXPECT_THAT(Log, ElementsAre("change"));
    EXPECT_EQ(list.LastItemChangeTypes(), TItemChangeTypes({ictSetItem}));
    EXPECT_FALSE(list.HasItemDeleted());
}

TEST_F(BaseListTest, SortIsStableAndDeliversHeldChangeOnce) {
    TBaseList list(ooOwned, true);
    Watch(list);
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(Item("a", 3));
    list.Add(Item("b", 1));
    list.Add(Item("c", 2));
    list.Add(Item("d", 1));
    EXPECT_EQ(CountOf("change"), 0);

    // The comparer returns the difference of values, negative when A sorts first. Stable: b and d
    // both have 1 and keep their order of adding.
    list.Sort([](TObject* A, TObject* B) {
        return static_cast<TTestItem*>(A)->Value - static_cast<TTestItem*>(B)->Value;
    });
    EXPECT_EQ(Names(list), "b,d,c,a");
    // Sort ends both open updates, sends one change and clears the recorded types.
    EXPECT_EQ(CountOf("change"), 1);
    EXPECT_EQ(list.SkinObjectChangeManager()->UpdateCount(), 0);
    EXPECT_TRUE(list.LastItemChangeTypes().empty());
}

TEST_F(BaseListTest, FailedSortKeepsOrderAndClosesUpdate) {
    TBaseList list(ooOwned, true);
    Fill(list, {"c", "a", "d", "b"});
    list.BeginUpdate();
    int calls = 0;
    // The third comparison throws.
    EXPECT_THROW(list.Sort([&calls](TObject* A, TObject* B) -> int {
        if (++calls == 3)
            throw EVeltoError("compare failed");
        return BaseListTest::NameOf(A).compare(BaseListTest::NameOf(B));
    }),
                 EVeltoError);
    // Even a failed sort leaves the order unchanged and closes the update the test opened.
    EXPECT_EQ(Names(list), "c,a,d,b");
    EXPECT_EQ(list.SkinObjectChangeManager()->UpdateCount(), 0);
}

TEST_F(BaseListTest, ListWithoutManagerIgnoresOnChange) {
    TBaseList list(ooOwned, false);
    int changes = 0;
    list.SetOnChange([&changes](TObject*) { ++changes; });
    // Without a manager SetOnChange has no effect: the handler is not kept, yet change types and
    // deletions are still recorded.
    EXPECT_FALSE(list.GetOnChange());
    EXPECT_EQ(list.SkinObjectChangeManager(), nullptr);

    list.BeginUpdate();
    list.Add(Item("a"));
    list.Delete(0, true, true);
    list.EndUpdate(true);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(list.HasItemDeleted());
    EXPECT_EQ(list.LastItemChangeTypes(), TItemChangeTypes({ictAdd, ictDel}));
}

// Frees the item, then fails the way a throwing cleanup would.
class TFailingFreeList : public TBaseList {
public:
    explicit TFailingFreeList(std::function<void()> AFail)
        : TBaseList(ooOwned, true), FFail(std::move(AFail)) {}
    std::string ClassName() const override { return "TFailingFreeList"; }

protected:
    // The base call frees the item first, so it is gone before FFail throws.
    void FreeItem(TObject* AObject) override {
        TBaseList::FreeItem(AObject);
        FFail();
    }

private:
    std::function<void()> FFail;
};

TEST_F(BaseListTest, FailedFreeIsLoggedAndDeletionGoesOn) {
    struct TCase {
        const char* Name;
        std::function<void()> Fail;
        const char* Line;
    };
    const TCase cases[] = {
        {"error", [] { throw EVeltoError("cannot release"); },
         "TBaseList.Delete TFailingFreeList cannot release"},
        {"not an exception", [] { throw 42; },
         "TBaseList.Delete TFailingFreeList unknown exception"},
    };
    // Set for the whole loop, since the failure lines are read from the debugger output.
    test::ScopedEnv debug("VELTOSDK_DEBUG", "1");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFailingFreeList list(c.Fail);
        Fill(list, {"a", "b", "c"});
        Watch(list);

        test::DebuggerCapture debugger;
        EXPECT_EQ(list.Delete(1, true, true), 1);
        list.Clear(true, true);
        const std::string output = debugger.Stop();

        EXPECT_EQ(list.GetCount(), 0);
        // Each free throws, yet b leaves, then Clear removes c at 1 and a at 0, all with their
        // events and changes.
        EXPECT_THAT(Log, ElementsAre("delete b 1", "free b", "change", "delete c 1", "free c",
                                     "change", "delete a 0", "free a", "change"));
        std::size_t lines = 0;
        // Counts every occurrence of the expected line in the output; three, one per failed free.
        for (auto at = output.find(c.Line); at != std::string::npos;
             at = output.find(c.Line, at + 1))
            ++lines;
        EXPECT_EQ(lines, 3u) << output;
        Log.clear();
    }
}

TEST_F(BaseListTest, TypedListGivesTypedAccess) {
    TTestItemList list(ooOwned, true);
    EXPECT_EQ(list.Add(Item("a", 1)), 0);
    EXPECT_EQ(list.Add(std::make_unique<TSpecialItem>(&Log, "s", 2)), 1);
    EXPECT_EQ(list.Insert(0, Item("z", 3)), 0);
    list.Add(nullptr);

    // Items returns typed pointers and nullptr past the end; range-for over the typed list also
    // yields the null slot.
    EXPECT_EQ(list.Items(1)->Name, "a");
    EXPECT_EQ(list.Items(4), nullptr);
    EXPECT_EQ(list.FindByName("s")->Value, 2);
    EXPECT_EQ(list.FindByName("q"), nullptr);
    std::string names;
    for (TTestItem* item : list)
        names += item ? item->Name : "-";
    EXPECT_EQ(names, "zas-");
}

class ChangeManagerTest : public BaseListTest {
protected:
    void Listen(TSkinObjectChangeLink& ALink, const std::string& AName) {
        ALink.SetOnChange([this, AName](TObject*) { Log.push_back(AName); });
    }
};

// Links get the list as sender, the list's OnChange gets the manager, and links are told before
// the list's handler, both at once and after EndUpdate. Registering makes the manager the link's
// Sender.
TEST_F(ChangeManagerTest, SendersIdentifyListToLinksAndManagerToOnChange) {
    TBaseList list(ooOwned, true);
    TSkinObjectChangeManager* manager = list.SkinObjectChangeManager();
    std::vector<TObject*> linkSenders;
    std::vector<TObject*> listSenders;
    TSkinObjectChangeLink link;
    link.SetOnChange([&](TObject* ASender) {
        linkSenders.push_back(ASender);
        Log.push_back("link");
    });
    manager->RegisterChanges(&link);
    list.SetOnChange([&](TObject* ASender) {
        listSenders.push_back(ASender);
        Log.push_back("list");
    });
    EXPECT_TRUE(list.GetOnChange());
    EXPECT_EQ(link.Sender(), manager);

    list.Add(Item("a")); // delivered at once
    list.BeginUpdate();
    list.Add(Item("b"));
    list.EndUpdate(false); // delivered by the manager on the owner's behalf

    EXPECT_THAT(linkSenders, ElementsAre(&list, &list));
    EXPECT_THAT(listSenders, ElementsAre(manager, manager));
    EXPECT_THAT(Log, ElementsAre("link", "list", "link", "list"));
}

TEST_F(ChangeManagerTest, LinksAreNotifiedLastRegisteredFirst) {
    TBaseList list(ooOwned, true);
    TSkinObjectChangeManager* manager = list.SkinObjectChangeManager();
    TSkinObjectChangeLink l1, l2, l3;
    Listen(l1, "l1");
    Listen(l2, "l2");
    Listen(l3, "l3");
    for (auto* link : {&l1, &l2, &l3})
        manager->RegisterChanges(link);

    list.Add(Item("a"));
    // Links are told newest first; a link registered again afterwards goes to the front.
    EXPECT_THAT(Log, ElementsAre("l3", "l2", "l1"));

    Log.clear();
    manager->UnRegisterChanges(&l2);
    manager->UnRegisterChanges(&l2); // not registered any more: nothing happens
    // Unregistering clears the link's Sender and drops it from the count.
    EXPECT_EQ(l2.Sender(), nullptr);
    EXPECT_EQ(manager->LinkCount(), 2);
    list.Add(Item("b"));
    EXPECT_THAT(Log, ElementsAre("l3", "l1"));

    Log.clear();
    manager->RegisterChanges(&l2);
    list.Add(Item("c"));
    EXPECT_THAT(Log, ElementsAre("l2", "l3", "l1"));
}

TEST_F(ChangeManagerTest, HandlerMayFreeLinksWhileBeingNotified) {
    TBaseList list(ooOwned, true);
    TSkinObjectChangeManager* manager = list.SkinObjectChangeManager();
    TSkinObjectChangeLink l1;
    auto l2 = std::make_unique<TSkinObjectChangeLink>();
    auto l3 = std::make_unique<TSkinObjectChangeLink>();
    Listen(l1, "l1");
    Listen(*l2, "l2");
    // l3 is told first, frees l2, the next in line, and itself; l2 is then skipped and l1 still
    // reached, and both freed links have left the manager.
    l3->SetOnChange([&](TObject*) {
        Log.push_back("l3");
        l2.reset(); // the next one in line
        l3.reset(); // itself
    });
    for (auto* link : {&l1, l2.get(), l3.get()})
        manager->RegisterChanges(link);

    list.Add(Item("a"));
    EXPECT_THAT(Log, ElementsAre("l3", "l1"));
    EXPECT_EQ(manager->LinkCount(), 1);
}

TEST_F(ChangeManagerTest, ListDestructionOrder) {
    // The second link stops listening in its OnDestroy, either way it may do that.
    const std::function<void(std::unique_ptr<TSkinObjectChangeLink>&, TSkinObjectChangeManager*)>
        stopListening[] = {
            [](auto& ALink, auto*) { ALink.reset(); },
            [](auto& ALink, auto* AManager) { AManager->UnRegisterChanges(ALink.get()); },
        };
    for (const auto& stop : stopListening) {
        auto list = std::make_unique<TBaseList>(ooOwned, true);
        TBaseList* sender = list.get();
        TSkinObjectChangeManager* manager = list->SkinObjectChangeManager();
        Fill(*list, {"a", "b"});
        Watch(*list);
        auto l1 = std::make_unique<TSkinObjectChangeLink>();
        auto l2 = std::make_unique<TSkinObjectChangeLink>();
        manager->RegisterChanges(l1.get());
        manager->RegisterChanges(l2.get());
        auto record = [&](const std::string& AWhat) {
            return [&, AWhat](TObject* ASender) {
                EXPECT_EQ(ASender, sender) << AWhat;
                Log.push_back(AWhat);
            };
        };
        l1->SetOnChange(record("change l1"));
        l1->SetOnDestroy(record("destroy l1"));
        l2->SetOnChange(record("change l2"));
        l2->SetOnDestroy([&](TObject* ASender) {
            record("destroy l2")(ASender);
            stop(l2, manager);
        });

        list.reset();
        // The list's own OnChange ("change") is dropped before the items leave.
        EXPECT_THAT(Log, ElementsAre("destroy l2", "destroy l1", "delete b 1", "free b",
                                     "change l1", "delete a 0", "free a", "change l1"));
        EXPECT_EQ(l1->Sender(), nullptr);
        if (l2) {
            EXPECT_EQ(l2->Sender(), nullptr);
        }
        Log.clear();
    }
}

TEST_F(ChangeManagerTest, ManagerHoldsChangeUntilUpdateEnds) {
    TBaseList list(ooOwned, true);
    TSkinObjectChangeManager* manager = list.SkinObjectChangeManager();
    TSkinObjectChangeLink link;
    Listen(link, "link");
    manager->RegisterChanges(&link);

    // The manager's own update holds the two changes and delivers them as one at EndUpdate.
    manager->BeginUpdate();
    manager->DoChange(&list);
    manager->DoChange(&list);
    EXPECT_THAT(Log, ElementsAre());
    manager->EndUpdate(false);
    EXPECT_THAT(Log, ElementsAre("link"));
    // A second EndUpdate stays at zero and delivers nothing more.
    manager->EndUpdate(false); // below zero is clamped
    EXPECT_EQ(manager->UpdateCount(), 0);
    EXPECT_FALSE(manager->IsDestroy());
}

TEST_F(ChangeManagerTest, LinkLeavesItsManagerWhenDestroyedOrRegisteredElsewhere) {
    TBaseList first(ooOwned, true);
    TBaseList second(ooOwned, true);
    auto link = std::make_unique<TSkinObjectChangeLink>();
    Listen(*link, "link");
    first.SkinObjectChangeManager()->RegisterChanges(link.get());
    // Registering a link with a second manager removes it from the first, which then no longer
    // reaches it.
    second.SkinObjectChangeManager()->RegisterChanges(link.get());
    EXPECT_EQ(first.SkinObjectChangeManager()->LinkCount(), 0);
    EXPECT_EQ(second.SkinObjectChangeManager()->LinkCount(), 1);
    EXPECT_EQ(link->Sender(), second.SkinObjectChangeManager());

    first.Add(Item("a"));
    EXPECT_THAT(Log, ElementsAre());
    second.Add(Item("b"));
    EXPECT_THAT(Log, ElementsAre("link"));

    // Destroying the link unregisters it from its manager.
    link.reset();
    EXPECT_EQ(second.SkinObjectChangeManager()->LinkCount(), 0);
    second.Add(Item("c")); // would touch the freed link if it were still registered
}

} // namespace
} // namespace velto
