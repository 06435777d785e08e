#pragma once
// An ordered list that tells its subscribers of every change, for the host's screens that bind to
// it: items added, removed, replaced or moved, and the whole list reset. Each change is announced
// once, after it is made, to every subscriber in the order they subscribed; the items named in an
// announcement are valid only during it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/scope_exit.h"

namespace paczki {

enum class ListChangeKind { Add, Remove, Replace, Move, Reset };

template <class T>
struct ListChange {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  ListChangeKind kind;
  std::size_t newIndex = npos;  // Add, Replace, Move: where the item is now
  std::size_t oldIndex = npos;  // Remove, Replace, Move: where it was
  const T* newItem = nullptr;   // Add, Replace, Move
  const T* oldItem = nullptr;   // Remove, Replace: the item taken out
};

template <class T>
class ObservableList {
 public:
  using Subscriber = std::function<void(const ListChange<T>&)>;
  using Token = std::uint64_t;

  ObservableList() = default;
  // A copy or a moved list has the items but no subscribers: they subscribed to the original.
  ObservableList(const ObservableList& o) : items_(o.items_) {}
  ObservableList(ObservableList&& o) noexcept : items_(std::move(o.items_)) {}
  ObservableList& operator=(const ObservableList&) = delete;
  ObservableList& operator=(ObservableList&&) = delete;
  ~ObservableList() = default;

  Token Subscribe(Subscriber s) {
    subscribers_.push_back({++lastToken_, std::make_shared<Subscriber>(std::move(s))});
    return lastToken_;
  }
  // Safe from inside an announcement: the subscriber is not told of later changes, nor of the
  // current one if its turn has not come. False when `t` is not subscribed (never, or no longer).
  bool Unsubscribe(Token t) {
    bool found = false;
    for (auto& s : subscribers_)
      if (s.token == t && s.call) {
        s.call.reset();
        found = true;
      }
    Compact();
    return found;
  }

  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const T& operator[](std::size_t i) const { return items_.at(i); }
  // The items are plain records: editing one in place is not a change of the list.
  T& operator[](std::size_t i) { return items_.at(i); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void Add(T item) { Insert(items_.size(), std::move(item)); }

  void Insert(std::size_t index, T item) {
    CheckChangeAllowed();
    if (index > items_.size()) throw std::out_of_range("ObservableList::Insert: index out of range");
    items_.insert(items_.begin() + Offset(index), std::move(item));
    Announce({ListChangeKind::Add, index, ListChange<T>::npos, &items_[index], nullptr});
  }

  void RemoveAt(std::size_t index) {
    CheckChangeAllowed();
    T old = std::move(items_.at(index));
    items_.erase(items_.begin() + Offset(index));
    Announce({ListChangeKind::Remove, ListChange<T>::npos, index, nullptr, &old});
  }

  void Replace(std::size_t index, T item) {
    CheckChangeAllowed();
    T old = std::exchange(items_.at(index), std::move(item));
    Announce({ListChangeKind::Replace, index, index, &items_[index], &old});
  }

  // Takes the item at `from` out and puts it back so that it stands at `to`.
  void Move(std::size_t from, std::size_t to) {
    CheckChangeAllowed();
    if (from >= items_.size() || to >= items_.size())
      throw std::out_of_range("ObservableList::Move: index out of range");
    T item = std::move(items_[from]);
    items_.erase(items_.begin() + Offset(from));
    items_.insert(items_.begin() + Offset(to), std::move(item));
    Announce({ListChangeKind::Move, to, from, &items_[to], nullptr});
  }

  void Clear() {
    CheckChangeAllowed();
    items_.clear();
    Announce({ListChangeKind::Reset});
  }

 private:
  // Held by pointer: a subscriber that subscribes another during an announcement may move the
  // vector while its own function runs.
  struct Entry {
    Token token;
    std::shared_ptr<Subscriber> call;
  };

  static std::ptrdiff_t Offset(std::size_t i) { return static_cast<std::ptrdiff_t>(i); }

  // A change made by a subscriber while the others are still being told of the previous one would
  // reach them out of order.
  void CheckChangeAllowed() const {
    if (announcing_) throw std::logic_error("ObservableList: a change during an announcement of a change");
  }

  void Announce(const ListChange<T>& change) {
    announcing_ = true;
    const ScopeExit announced([this] {
      announcing_ = false;
      Compact();
    });
    // Subscribers added during this announcement are told from the next change on.
    const std::size_t n = subscribers_.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::shared_ptr<Subscriber> call = subscribers_[i].call;
      if (call) (*call)(change);
    }
  }

  void Compact() {
    if (announcing_) return;
    std::erase_if(subscribers_, [](const Entry& e) { return !e.call; });
  }

  std::vector<T> items_;
  std::vector<Entry> subscribers_;
  Token lastToken_ = 0;
  bool announcing_ = false;
};

}  // namespace paczki
