/*
 * Loads small forms from JSON text and checks how the handler names in them become bound
 * delegates. FormFromText keeps each name as a string binding on its component and, when a
 * resolver is set, asks it for a std::any holding a delegate for that event. FormToText writes the
 * names back whether or not a delegate was found. The resolver and the component registry are
 * shared by the whole process, so the fixture rebuilds the registry before a test and drops the
 * resolver after it. The last test skips the JSON and calls Bind on the class's event records
 * directly.
 */
#include <any>
#include <map>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vexora/components/Vexora.h>
#include <vexora/controls/HistogramBox.h>
#include <vexora/controls/VxGradientBar.h>
#include <vexora/design/FormFile.h>
#include <vexora/design/VxRegCtrl.h>
#include <vexora/dialogs/VexoraDialogs.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/ClassRegistry.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/proc/VexoraProc.h>

#include "support/HeadlessForm.h"

using namespace vx;
using Json = nlohmann::json;

namespace {

// The application side: handlers by name, as a form's resolver finds them.
struct THandlers {
  // Counts calls by method name. Reading a missing key gives 0, so a handler that never ran fails
  // the comparison with 1 instead of throwing.
  std::map<std::string, int> Calls;
  TObject* LastSender = nullptr;
  void Click(TObject* Sender) {
    ++Calls["Click"];
    LastSender = Sender;
  }
  void Progress(TObject*, int) { ++Calls["Progress"]; }
};

class FormEvents : public vxtest::HeadlessForm {
 protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    // Clears before registering, so each test starts from the same set of classes whatever an
    // earlier one left in the registry.
    UnregisterAllComponents();
    Register();
  }
  void TearDown() override {
    // The resolvers set by the tests capture locals by reference. Left in place, one would be
    // called by a later load after those locals are gone.
    design::SetEventResolver(nullptr);
    HeadlessForm::TearDown();
  }
};

// The order counts: the tests index Hist, IO, Dlg and Proc as 0 to 3 and expect the resolver to be
// asked in this order. Proc has no events, which covers the case where the key must be left out on
// writing.
const std::string kForm = R"({"components": [
  {"class": "THistogramBox", "name": "Hist", "properties": {"Left": 10, "Top": 10, "Width": 100, "Height": 60},
   "events": {"OnClick": "HistClick", "OnResize": "HistResize"}},
  {"class": "TVexoraIO", "name": "IO", "events": {"OnProgress": "IOProgress"}},
  {"class": "TOpenVexoraDialog", "name": "Dlg", "events": {"OnCanClose": "DlgCanClose"}},
  {"class": "TVexoraProc", "name": "Proc"}]})";

TEST_F(FormEvents, HandlerNamesRoundTripUnchangedWithoutAResolver) {
  TForm f(nullptr);
  design::FormFromText(kForm, "events.json", &f);
  ASSERT_EQ(f.ComponentCount(), 4);
  auto* hist = f.Components(0);
  EXPECT_EQ(hist->EventBindings(),
            (std::map<std::string, std::string>{{"OnClick", "HistClick"}, {"OnResize", "HistResize"}}));
  // Without a resolver the name is kept as text and the delegate itself stays empty.
  EXPECT_FALSE(dynamic_cast<THistogramBox*>(hist)->OnClick.Assigned());

  Json out = Json::parse(design::FormToText(&f));
  const Json& list = out["components"];
  EXPECT_EQ(list[0]["events"], Json::parse(R"({"OnClick": "HistClick", "OnResize": "HistResize"})"));
  EXPECT_EQ(list[1]["events"], Json::parse(R"({"OnProgress": "IOProgress"})"));
  EXPECT_EQ(list[2]["events"], Json::parse(R"({"OnCanClose": "DlgCanClose"})"));
  EXPECT_FALSE(list[3].contains("events")) << "only bound events are written";

  // Read back and written again: the same text.
  TForm g(nullptr);
  // dump() may lay the text out differently from FormToText, so the comparison is between two
  // outputs of FormToText and not with the dumped string.
  design::FormFromText(out.dump(), "again.json", &g);
  EXPECT_EQ(design::FormToText(&g), design::FormToText(&f));

  // A binding set in code to an event the class does not publish cannot
  // be read back, so it is not written either.
  f.Components(3)->SetEventBinding("OnClick", "ProcClick");
  EXPECT_THROW(design::FormToText(&f), EComponentError);
  // An empty handler name takes the binding away, after which the form can be written again.
  f.Components(3)->SetEventBinding("OnClick", "");
  EXPECT_NO_THROW(design::FormToText(&f));
}

TEST_F(FormEvents, AResolvedClickHandlerFiresOnARealClickAndUnknownNamesStayUnbound) {
  THandlers app;
  std::vector<std::string> asked;
  // Returns a delegate wrapped in std::any, or an empty any for a name it does not know, which
  // leaves the event unbound without an error. Each request is logged first, so unknown names show
  // up in the list too.
  design::SetEventResolver([&](TComponent*, const TEventInfo& Event, const std::string& Handler) -> std::any {
    asked.push_back(Event.Name + "=" + Handler);
    if (Handler == "HistClick") return TNotifyEvent(&app, &THandlers::Click);
    if (Handler == "IOProgress") return TProgressEvent(&app, &THandlers::Progress);
    return {};
  });
  design::FormFromText(kForm, "events.json", form);
  EXPECT_EQ(asked, (std::vector<std::string>{"OnClick=HistClick", "OnResize=HistResize", "OnProgress=IOProgress",
                                             "OnCanClose=DlgCanClose"}));
  TComponent* histComp = nullptr;
  TVexoraIO* io = nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    if (form->Components(i)->Name() == "Hist") histComp = form->Components(i);
    if (form->Components(i)->Name() == "IO") io = dynamic_cast<TVexoraIO*>(form->Components(i));
  }
  auto* hist = dynamic_cast<THistogramBox*>(histComp);
  // A dynamic_cast of null gives null, so this catches a component that was not found as well as
  // one of the wrong class.
  ASSERT_TRUE(hist && io);
  EXPECT_FALSE(hist->OnResize.Assigned()) << "no handler of that name: left unbound";

  // Hist is 100 by 60 and starts at 10, 10, so the point 20, 20 falls inside it whether counted
  // from the form or from the control.
  Click(hist, 20, 20);
  EXPECT_EQ(app.Calls["Click"], 1);
  EXPECT_EQ(app.LastSender, hist);
  ASSERT_TRUE(io->OnProgress.Assigned());
  io->OnProgress(io, 50);
  EXPECT_EQ(app.Calls["Progress"], 1);
  // The names stay as they were in the file.
  Json out = Json::parse(design::FormToText(form));
  // OnResize got no delegate, yet its name must survive saving, or a load without the right
  // handlers would lose it.
  EXPECT_EQ(out["components"][0]["events"]["OnResize"], "HistResize");
}

TEST_F(FormEvents, AWrongOrFailingHandlerIsRefusedAndNothingIsLeft) {
  THandlers app;
  struct TCase {
    // Both resolvers fail after the load has begun: the first at the third binding, once Hist has
    // been dealt with, the second at Hist's second binding. The expected message gives the file,
    // the component and event, then the reason.
    design::TEventResolver Resolver;
    std::string Message;
  } cases[] = {
      {[&](TComponent*, const TEventInfo&, const std::string&) -> std::any {
         return TNotifyEvent(&app, &THandlers::Click);  // fits OnClick, not OnProgress
       },
       "events.json: IO.OnProgress: handler IOProgress does not fit the event"},
      {[&](TComponent*, const TEventInfo&, const std::string& Handler) -> std::any {
         if (Handler == "HistResize") throw std::runtime_error("script module not loaded");
         return {};
       },
       "events.json: Hist.OnResize: script module not loaded"},
  };
  for (TCase& c : cases) {
    design::SetEventResolver(c.Resolver);
    TForm f(nullptr);
    try {
      design::FormFromText(kForm, "events.json", &f);
      ADD_FAILURE() << "accepted: " << c.Message;
    } catch (const EComponentError& e) {
      // The runtime_error from the second resolver must arrive as an EComponentError with its text
      // kept; another exception type would escape this catch and fail the test.
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    // Hist was already being loaded when the error came, so zero components means the partial load
    // was undone.
    EXPECT_EQ(f.ComponentCount(), 0) << c.Message;
  }
}

// Each event reaches the delegate the component really raises, including
// those passed on to an inner component; another delegate type is refused.
TEST_F(FormEvents, PublishedEventsBindTheComponentsOwnDelegates) {
  THandlers app;
  const TNotifyEvent click(&app, &THandlers::Click);
  const TProgressEvent progress(&app, &THandlers::Progress);
  TForm f(nullptr);
  auto* vx = new TVexora(&f);
  auto* bar = new TVXGradientBar(&f);
  auto* dlg = new TSaveVexoraDialog(&f);
  struct TCase {
    TComponent* Instance;
    TComponentClass Class;
    const char* Event;
    std::any Handler;
    // Reads the component's own member and not the event record, so a Bind that stored the
    // delegate elsewhere would be noticed. For TVexora's OnProgress that member belongs to the
    // inner Proc().
    std::function<bool()> Bound;
  } cases[] = {
      {vx, FindComponentClass("TVexora"), "OnProgress", progress, [&] { return vx->Proc()->OnProgress == progress; }},
      {vx, FindComponentClass("TVexora"), "OnSelectionChange", click, [&] { return vx->OnSelectionChange == click; }},
      {bar, FindComponentClass("TVXGradientBar"), "OnChange", click, [&] { return bar->OnChange == click; }},
      {dlg, FindComponentClass("TSaveVexoraDialog"), "OnTypeChange", click, [&] { return dlg->OnTypeChange == click; }},
      {dlg, FindComponentClass("TSaveVexoraDialog"), "OnShow", click, [&] { return dlg->OnShow == click; }},
  };
  for (TCase& c : cases) {
    ASSERT_TRUE(c.Class) << c.Event;
    const TEventInfo* ev = c.Class->FindEvent(c.Event);
    ASSERT_TRUE(ev) << c.Class->ClassName << "." << c.Event;
    // An int is no delegate, so Bind must return false and leave the member alone. This comes
    // before the good Bind, since afterwards Bound() would be true anyway.
    EXPECT_FALSE(ev->Bind(c.Instance, std::any(42))) << c.Event;
    EXPECT_FALSE(c.Bound()) << c.Event;
    EXPECT_TRUE(ev->Bind(c.Instance, c.Handler)) << c.Event;
    EXPECT_TRUE(c.Bound()) << c.Event;
  }
  // Every class publishes events, none twice.
  for (const TRegisteredComponent& r : RegisteredComponents()) {
    EXPECT_FALSE(r.Class->Events.empty()) << r.Class->ClassName;
    // Compares addresses, not names: if two events of a class shared a name, FindEvent could
    // return just one of them and the check would fail for the other.
    for (const TEventInfo& e : r.Class->Events) EXPECT_EQ(r.Class->FindEvent(e.Name), &e) << r.Class->ClassName;
  }
}

}  // namespace
