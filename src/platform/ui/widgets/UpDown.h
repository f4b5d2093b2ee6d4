// Up-down arrows that step a Position between Min and Max by Increment,
// repeat while held (on the backend clock), and show the position in an
// attached edit whose Up and Down keys they also take.
#pragma once
#include <memory>
#include <string>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/widgets/Edit.h>

namespace vx {

enum TUDBtnType { btNext, btPrev };
enum TUDOrientation { udVertical, udHorizontal };
using TUDClickEvent = TMethod<void(TObject* Sender, TUDBtnType Button)>;

// Held arrows repeat after this pause, then at this interval.
constexpr int kRepeatPauseMs = 400;
constexpr int kRepeatMs = 100;

class TUpDown : public TStdControl, public TEditPartner {
 public:
  explicit TUpDown(TComponent* AOwner);
  ~TUpDown() override;
  std::string ClassName() const override { return "TUpDown"; }
  TEdit* Associate() const { return FAssociate; }
  // Attaches to an edit: moves beside it, takes its height and shows the position in it.
  void SetAssociate(TEdit* E);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetMin(int v);
  void SetMax(int v);
  int Increment() const { return FIncrement; }
  void SetIncrement(int v) { FIncrement = v == 0 ? 1 : v; }
  int Position() const { return FPosition; }
  // Clamped to Min … Max (which may be given in either order).
  void SetPosition(int v);
  bool Wrap() const { return FWrap; }
  void SetWrap(bool v) { FWrap = v; }
  TUDOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TUDOrientation o);
  // One step as a click on an arrow does.
  void Step(TUDBtnType B);
  bool EditKey(int Key) override;

  TUDClickEvent OnClick;
  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WndProc(TMessage& Message) override;

 private:
  void Repeat(TObject*);
  void StopRepeat();
  void UpdateAssociate();
  void ReadAssociate();
  int Lo() const { return std::min(FMin, FMax); }
  int Hi() const { return std::max(FMin, FMax); }
  TEdit* FAssociate = nullptr;
  int FMin = 0, FMax = 100, FIncrement = 1, FPosition = 0;
  bool FWrap = false;
  TUDOrientation FOrientation = udVertical;
  std::unique_ptr<TTimer> FTimer;
  int FHeld = -1;  // the arrow held down (btNext / btPrev), or -1
};

}  // namespace vx
