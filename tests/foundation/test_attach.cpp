// The one attach piece the I/O, processing and multi-image I/O components share.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <vexora/foundation/VxAttach.h>

using namespace vx;

namespace {

// A minimal view with two bitmaps to switch between. Its public event list lets the tests see
// whether a link has registered or removed its callback.
class Holder : public TComponent, public TVXViewLink {
 public:
  TBitmap a{2, 2}, b{3, 3};
  TBitmap* shown = &a;
  std::vector<TVXBitmapChangeEvent> events;
  TComponent* ViewComponent() override { return this; }
  TBitmap* GetFBitmap() override { return shown; }
  void SetDPI(int, int) override {}
  int GetDPIX() override { return 96; }
  int GetDPIY() override { return 96; }
  TColor GetBackground() override { return clBlack; }
  void SetBackGround(TColor) override {}
  void Update() override {}
  void ImageChange() override {}
  void RegisterBitmapChangeEvent(TVXBitmapChangeEvent e) override { events.push_back(e); }
  void RemoveBitmapChangeEvent(TVXBitmapChangeEvent e) override {
    events.erase(std::remove(events.begin(), events.end(), e), events.end());
  }
  // Changes the bitmap before telling the listeners, so they see the new one. The loop runs over a
  // copy because a callback may add or remove events, which would invalidate the iterators.
  void Swap() {
    shown = &b;
    for (auto e : std::vector<TVXBitmapChangeEvent>(events)) e(this);
  }
};

class User : public TComponent {
 public:
  TVXAttachment link{this};
  int changes = 0;
  User() { link.OnChange = TVXBitmapChangeEvent(this, &User::Changed); }
  void Changed(TObject*) { ++changes; }

 protected:
  // The link is no component itself, so its owner must pass free-notifications on; this is how it
  // learns that its view is being destroyed.
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    link.Removed(c, op);
  }
};

}  // namespace

TEST(Attachment, FollowsTheViewAndForgetsItWhenDetachedOrDestroyed) {
  // Held by pointer so that the view can be destroyed while the user lives on.
  auto view = std::make_unique<Holder>();
  User u;
  u.link.AttachView(view.get());
  EXPECT_EQ(u.link.Bitmap(), &view->a);
  ASSERT_EQ(view->events.size(), 1u);
  view->Swap();
  EXPECT_EQ(u.link.Bitmap(), &view->b);
  EXPECT_EQ(u.changes, 1);
  // A bare nullptr bitmap does not detach a view.
  u.link.AttachBitmap(nullptr);
  EXPECT_EQ(u.link.View(), view.get());
  // Detaching leaves neither the callback nor a stale bitmap behind.
  u.link.AttachView(nullptr);
  EXPECT_TRUE(view->events.empty());
  EXPECT_EQ(u.link.Bitmap(), nullptr);
  // The view going away is seen through free-notification.
  u.link.AttachView(view.get());
  view.reset();
  EXPECT_EQ(u.link.View(), nullptr);
  EXPECT_EQ(u.link.Bitmap(), nullptr);
}

TEST(Attachment, OwnerDestroyedFirstUnregisters) {
  Holder view;
  {
    // The inner scope destroys the user, and its link with it, while the view is still alive.
    User u;
    u.link.AttachView(&view);
    EXPECT_EQ(view.events.size(), 1u);
  }
  EXPECT_TRUE(view.events.empty());
  view.Swap();  // nothing dangling is called
}
