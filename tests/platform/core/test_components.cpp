// Ownership, free-notification, component state and method pointers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <vexora/platform/core/Classes.h>
#include <vexora/platform/core/Delegate.h>
#include <vexora/platform/core/Exceptions.h>

using namespace vx;

namespace {

// Destructor runs by component name. A count of 2 would reveal a double free and a missing name a
// leak; the tests that check it clear it first.
std::map<std::string, int> gFreed;

// A component that records what it is told: every notification in heard, the number of Loaded
// calls, and one link that must be cleared when its target dies.
struct Probe : TComponent {
  explicit Probe(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
  ~Probe() override { ++gFreed[Name()]; }
  std::vector<std::pair<TComponent*, TOperation>> heard;
  int loaded = 0;
  TComponent* link = nullptr;  // a non-owning link, as an attached view
  // The old registration is dropped before the new one is made, so a component is registered only
  // with its current link. Attaching the same target again removes and re-adds it, and null simply
  // detaches.
  void Attach(TComponent* c) {
    if (link) RemoveFreeNotification(link);
    link = c;
    if (c) FreeNotification(c);
  }
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // The pointer is stored for comparison only; after an opRemove its target is about to be gone
    // and must not be dereferenced.
    heard.emplace_back(c, op);
    // Both conditions matter: other operations and the removal of other components must leave the
    // link alone.
    if (op == opRemove && c == link) link = nullptr;
  }
  void Loaded() override { ++loaded; }
  int Removals(TComponent* c) const {
    int n = 0;
    for (auto& h : heard) n += h.first == c && h.second == opRemove;
    return n;
  }
};

}  // namespace

TEST(Component, OwnerFreesEachOwnedOnce) {
  gFreed.clear();
  auto* form = new Probe(nullptr, "form");
  auto* a = new Probe(form, "a");
  new Probe(form, "b");
  auto* c = new Probe(a, "c");  // owned by an owned component
  auto* d = new Probe(form, "d");
  // The count covers direct children only: a, b and d. c belongs to a.
  EXPECT_EQ(form->ComponentCount(), 3);
  EXPECT_EQ(c->Owner(), a);
  EXPECT_EQ(form->Components(0), a);
  EXPECT_THROW(form->Components(3), EListError);

  delete d;  // freed by hand first: the owner forgets it
  EXPECT_EQ(form->ComponentCount(), 2);

  auto* other = new Probe(nullptr, "other");
  other->InsertComponent(a);  // moves a (and c with it) to another owner
  EXPECT_EQ(a->Owner(), other);
  // d was deleted and a has moved, so b alone is left.
  EXPECT_EQ(form->ComponentCount(), 1);

  delete form;
  // a and c are absent because they now hang below other, which shows that the move took them out
  // of form's reach.
  EXPECT_EQ(gFreed, (std::map<std::string, int>{{"form", 1}, {"b", 1}, {"d", 1}}));
  delete other;
  EXPECT_EQ(gFreed, (std::map<std::string, int>{{"form", 1}, {"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"other", 1}}));
}

TEST(Component, FreeNotificationClearsLinks) {
  gFreed.clear();
  Probe owner(nullptr, "owner");
  // view has no owner, so the test may delete it itself, while io and proc are left to owner.
  auto* view = new Probe(nullptr, "view");
  auto* io = new Probe(&owner, "io");
  auto* proc = new Probe(&owner, "proc");
  io->Attach(view);
  proc->Attach(view);
  proc->Attach(view);  // asking twice is one registration
  delete view;
  EXPECT_EQ(io->link, nullptr);
  EXPECT_EQ(proc->link, nullptr);
  EXPECT_EQ(io->Removals(view), 1);
  EXPECT_EQ(proc->Removals(view), 1);

  // A detached component hears nothing; one destroyed first leaves no dangling registration.
  auto* v2 = new Probe(nullptr, "v2");
  io->Attach(v2);
  proc->Attach(v2);
  io->Attach(nullptr);
  delete proc;
  // Sampled after proc is gone, so that only what v2's destruction sends could change it.
  size_t before = io->heard.size();
  delete v2;
  EXPECT_EQ(io->heard.size(), before);
  EXPECT_EQ(gFreed["v2"], 1);
}

TEST(Component, StateLoadingAndDesigning) {
  Probe form(nullptr, "form");
  auto* a = new Probe(&form, "a");
  EXPECT_FALSE(a->HasState(csDesigning));
  form.SetDesigning(true);
  EXPECT_TRUE(a->HasState(csDesigning)) << "inherited by what it owns";
  auto* b = new Probe(a, "b");
  EXPECT_TRUE(b->HasState(csDesigning)) << "and by what is added later";
  Probe loose(nullptr, "loose");
  EXPECT_FALSE(loose.HasState(csDesigning));
  // The new component passes to loose, which frees it. Its designing state follows the new owner,
  // and that one is not designing.
  loose.InsertComponent(new Probe(nullptr, "c"));
  EXPECT_FALSE(loose.Components(0)->HasState(csDesigning));
  // Clearing the state travels down two levels, from form through a to b.
  form.SetDesigning(false);
  EXPECT_FALSE(b->HasState(csDesigning));

  a->BeginLoading();
  EXPECT_TRUE(a->HasState(csLoading));
  EXPECT_TRUE(a->HasState(csReading));
  // Loaded must wait for EndLoading. The second EndLoading below finds no loading in progress and
  // must not call it again.
  EXPECT_EQ(a->loaded, 0);
  a->EndLoading();
  a->EndLoading();
  EXPECT_EQ(a->loaded, 1) << "Loaded once per loading";
  EXPECT_FALSE(a->HasState(csLoading));
}

TEST(Component, PersistentAssignRaisesForStrangers) {
  TPersistent p, q;
  EXPECT_THROW(p.Assign(&q), EConvertError);
  EXPECT_THROW(p.Assign(nullptr), EConvertError);
}

// ---------------------------------------------------------------- delegates

namespace {
// Each method adds a different power of ten, so the sum in got tells which ones ran and how often.
struct Receiver : TObject {
  int got = 0;
  TObject* sender = nullptr;
  void A(TObject* s) {
    sender = s;
    got += 1;
  }
  void B(TObject* s) {
    sender = s;
    got += 10;
  }
  virtual void V(TObject*) { got += 100; }
};
struct Derived : Receiver {
  void V(TObject*) override { got += 1000; }
};
int gFree = 0;
// The two functions add 1 and 2, so a total of 3 after one call of each shows that both were
// reached.
void FreeFn(TObject*) { ++gFree; }
void OtherFreeFn(TObject*) { gFree += 2; }
}  // namespace

TEST(Delegate, IdentityIsReceiverAndMethod) {
  Receiver r1, r2;
  TNotifyEvent a1(&r1, &Receiver::A), a1again(&r1, &Receiver::A), a2(&r2, &Receiver::A), b1(&r1, &Receiver::B);
  EXPECT_TRUE(a1 == a1again);
  EXPECT_FALSE(a1 != a1again);
  EXPECT_FALSE(a1 == a2) << "different receiver";
  EXPECT_FALSE(a1 == b1) << "different method";
  EXPECT_EQ(a1.Receiver(), &r1);
  TNotifyEvent none, none2 = nullptr;
  EXPECT_FALSE(none.Assigned());
  EXPECT_TRUE(none == none2);
  EXPECT_FALSE(none == a1);
  EXPECT_TRUE(a1.Assigned());

  a1(&r2);
  b1(nullptr);
  // A added 1 and B added 10. b1 ran last and passed null, hence the empty sender; r2 was only an
  // argument to a1, never its receiver, and stays at 0.
  EXPECT_EQ(r1.got, 11);
  EXPECT_EQ(r1.sender, nullptr);
  EXPECT_EQ(r2.got, 0);

  // Virtual methods dispatch on the receiver; an inherited method binds to
  // a derived receiver and keeps one identity however the pointer is typed.
  Derived d;
  TNotifyEvent v(static_cast<Receiver*>(&d), &Receiver::V), vd(&d, &Receiver::V);
  v(nullptr);
  // 1000 and not 100: the pointer names Receiver::V, yet the call lands in Derived's override.
  EXPECT_EQ(d.got, 1000);
  EXPECT_TRUE(v == vd);
  TNotifyEvent da(&d, &Receiver::A);
  da(&d);
  EXPECT_EQ(d.got, 1001);
  EXPECT_TRUE(da == TNotifyEvent(static_cast<Receiver*>(&d), &Receiver::A));
  EXPECT_FALSE(da == a1);

  TNotifyEvent f(&FreeFn), f2(&FreeFn), g(&OtherFreeFn);
  EXPECT_TRUE(f == f2);
  EXPECT_FALSE(f == g);
  f(nullptr);
  g(nullptr);
  EXPECT_EQ(gFree, 3);

  // A registry removes by (callback, receiver).
  std::vector<TNotifyEvent> reg{a1, a2, b1};
  // std::erase compares with ==, so a delegate built on the spot finds the stored one. Only a2
  // matches both receiver and method; a1 shares just the method, and the order of the rest is
  // kept.
  std::erase(reg, TNotifyEvent(&r2, &Receiver::A));
  ASSERT_EQ(reg.size(), 2u);
  EXPECT_TRUE(reg[0] == a1);
  EXPECT_TRUE(reg[1] == b1);
}
