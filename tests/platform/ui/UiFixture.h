// A headless form and input helpers for the widget tests; input goes through
// the same driver the scripted modal runner uses.
#pragma once
#include <gtest/gtest.h>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/widgets/ModalRunner.h>
#include <vexora/platform/ui/widgets/StdCtrls.h>
#include "support/HeadlessForm.h"

namespace uitest {

using namespace vx;

class UiForm : public vxtest::HeadlessForm {
 protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    drv = std::make_unique<TFormDriver>(*form);
  }
  void TearDown() override {
    drv.reset();
    HeadlessForm::TearDown();
  }
  template <class T>
  T* Add(const std::string& Name, int L, int Tp, int W, int H, TWinControl* Parent = nullptr) {
    auto* c = new T(form);
    c->SetName(Name);
    c->SetParent(Parent ? Parent : form);
    c->SetBounds(L, Tp, W, H);
    return c;
  }
  TFormDriver& D() { return *drv; }

  std::unique_ptr<TFormDriver> drv;
};

struct Counter {
  int n = 0;
  void On(TObject*) { ++n; }
};

}  // namespace uitest
