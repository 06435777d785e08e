// The observable list under the operator point list: what each subscriber is told, and in which
// order, also when a subscriber changes the subscriptions or the list while it is told.
#include "common/observable_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace paczki {
namespace {

struct Seen {
  int subscriber;
  ListChangeKind kind;
  std::size_t newIndex, oldIndex;
  std::string newItem, oldItem;
  bool operator==(const Seen&) const = default;
};

constexpr std::size_t npos = ListChange<std::string>::npos;

TEST(ObservableList, EveryChangeIsToldToEverySubscriberInOrder) {
  ObservableList<std::string> l;
  std::vector<Seen> seen;
  auto record = [&](int who) {
    return [&seen, &l, who](const ListChange<std::string>& c) {
      seen.push_back(
          {who, c.kind, c.newIndex, c.oldIndex, c.newItem ? *c.newItem : "-", c.oldItem ? *c.oldItem : "-"});
      // Announced after the change is made.
      if (c.newItem) {
        EXPECT_EQ(&l[c.newIndex], c.newItem);
      }
    };
  };
  l.Subscribe(record(1));
  l.Subscribe(record(2));
  l.Add("a");         // a
  l.Add("b");         // a b
  l.Insert(0, "c");   // c a b
  l.Replace(1, "d");  // c d b
  l.Move(0, 2);       // d b c
  l.RemoveAt(1);      // d c
  l.Clear();          //
  std::vector<Seen> expected;
  for (Seen s : std::vector<Seen>{{0, ListChangeKind::Add, 0, npos, "a", "-"},
                                  {0, ListChangeKind::Add, 1, npos, "b", "-"},
                                  {0, ListChangeKind::Add, 0, npos, "c", "-"},
                                  {0, ListChangeKind::Replace, 1, 1, "d", "a"},
                                  {0, ListChangeKind::Move, 2, 0, "c", "-"},
                                  {0, ListChangeKind::Remove, npos, 1, "-", "b"},
                                  {0, ListChangeKind::Reset, npos, npos, "-", "-"}}) {
    for (int who : {1, 2}) {
      s.subscriber = who;
      expected.push_back(s);
    }
  }
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(l.Empty());
}

TEST(ObservableList, SubscribersThatChangeTheSubscriptionsOrTheListDuringAnAnnouncement) {
  ObservableList<int> l;
  std::vector<std::string> told;
  ObservableList<int>::Token second = 0;
  // The first subscriber drops the second and adds a third while the first change is announced:
  // the second is not told of it (dropped before its turn), the third only of later changes.
  l.Subscribe([&](const ListChange<int>& c) {
    told.push_back("1:" + std::to_string(*c.newItem));
    if (*c.newItem == 10) {
      l.Unsubscribe(second);
      l.Subscribe([&](const ListChange<int>& d) { told.push_back("3:" + std::to_string(*d.newItem)); });
      // A change now would reach the others out of order.
      EXPECT_THROW(l.Add(99), std::logic_error);
    }
  });
  second = l.Subscribe([&](const ListChange<int>& c) { told.push_back("2:" + std::to_string(*c.newItem)); });
  l.Add(10);
  l.Add(20);
  EXPECT_EQ(told, (std::vector<std::string>{"1:10", "1:20", "3:20"}));
  EXPECT_EQ(l.Count(), 2u);
  EXPECT_THROW(l.Move(0, 2), std::out_of_range);
  EXPECT_THROW(l.Insert(3, 1), std::out_of_range);
  EXPECT_EQ(l.Count(), 2u);
}

}  // namespace
}  // namespace paczki
