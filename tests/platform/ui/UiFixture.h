// A headless form and input helpers for the widget tests; input goes through
// the same driver the scripted modal runner uses.
#pragma once
#include <gtest/gtest.h>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/widgets/ModalRunner.h>
#include <vexora/platform/ui/widgets/StdCtrls.h>

namespace uitest {

using namespace vx;

class UiForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SelectBackend("headless"));
    hl = Headless();
    form = new TForm();
    form->SetBounds(0, 0, 400, 300);
    form->Show();
    drv = std::make_unique<TFormDriver>(*form);
  }
  void TearDown() override {
    drv.reset();
    delete form;
    form = nullptr;
  }
  template <class T>
  T* Add(const std::string& Name, int L, int Tp, int W, int H, TWinControl* Parent = nullptr) {
    auto* c = new T(form);
    c->SetName(Name);
    c->SetParent(Parent ? Parent : form);
    c->SetBounds(L, Tp, W, H);
    return c;
  }
  void Pump() { Application().ProcessMessages(); }
  TFormDriver& D() { return *drv; }

  THeadlessBackend* hl = nullptr;
  TForm* form = nullptr;
  std::unique_ptr<TFormDriver> drv;
};

struct Counter {
  int n = 0;
  void On(TObject*) { ++n; }
};

}  // namespace uitest
