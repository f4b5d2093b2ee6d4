/*
 * Checks the design-time side of the library: the component registry, the property tables its
 * entries carry, and the JSON text in which a form is stored. Tests on the Registered fixture run
 * in this process. They create components through the registered factories, change them through
 * the property tables, write a form to text, read it back and compare, or feed in broken text and
 * expect a refusal that leaves the form empty. The registry is shared by the whole process, so the
 * fixture empties and refills it around each test. The remaining tests start separate programs,
 * the plug-in host and the command-line tool, and judge them by exit code, printed text and
 * pixels.
 */
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vexora/controls/HistogramBox.h>
#include <vexora/controls/RulerBox.h>
#include <vexora/controls/VxGradientBar.h>
#include <vexora/design/FormFile.h>
#include <vexora/dialogs/VexoraDialogs.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/proc/VexoraProc.h>
#include <vexora/design/VxRegCtrl.h>
#include <vexora/platform/core/ClassRegistry.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Controls.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/dialogs/FileDialog.h>
#include <vexora/views/VexoraView.h>

#include "support/Shell.h"
#include "support/TestFiles.h"

using namespace vx;
using Json = nlohmann::json;

namespace {

// The palette in the order the designer must show it.
const std::vector<std::string> kPalette = {
    "TVexora",   "TVexoraProc", "TVexoraView",   "TVexoraMView",   "TVexoraVect",       "TVexoraVideoView",
    "TVexoraIO", "TVexoraMIO",  "THistogramBox", "TRulerBox",      "TVXGradientBar",    "THSVBox",
    "TOpenVexoraDialog", "TSaveVexoraDialog"};

// Turns a property value into text for failure messages. The generic lambda is instantiated for
// each alternative of the variant, so a new alternative must be streamable or this stops
// compiling. A bool prints as 1 or 0.
std::string Show(const TPropValue& v) {
  return std::visit([](const auto& x) {
    std::ostringstream o;
    o << x;
    return o.str();
  }, v);
}

// Gives each test a registry holding exactly what Register adds. Clearing comes before Register so
// that entries left by earlier code cannot mix in, and TearDown also drops classes a test added
// itself, such as TProbe. The headless backend is selected first, so controls can be made without
// a display.
class Registered : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectBackend("headless");
    UnregisterAllComponents();
    Register();
  }
  void TearDown() override { UnregisterAllComponents(); }
};

// Uses no fixture because the registration happens in the host process, not here. The host prints
// the page lines for the whole palette first and the "made" lines after, hence two loops over
// kPalette rather than one. Since stderr is merged into the output, a stray diagnostic also breaks
// the exact comparison.
TEST(DesignPlugin, DesignerLoadingThePluginGetsThePaletteInOrderAndEveryFactoryWorks) {
  int raw = 0;
  std::string out = vxtest::ShellOutput(vxtest::ShellQuote(VX_DESIGN_HOST) + " " +
                                            vxtest::ShellQuote(VX_DESIGN_PLUGIN) + " 2>&1",
                                        &raw);
  ASSERT_EQ(vxtest::ExitCodeOf(raw), 0) << out;
  std::string expected;
  for (const std::string& c : kPalette) expected += "Vexora\t" + c + "\n";
  for (const std::string& c : kPalette) expected += "made " + c + "\n";
  EXPECT_EQ(out, expected);
}

// SetUp has already registered the palette, so the call below is the second one. The size must
// still be 14, in the same order.
TEST_F(Registered, RegisterTwiceKeepsOneEntryPerClassAndANameClashIsRefused) {
  Register();
  ASSERT_EQ(RegisteredComponents().size(), kPalette.size());
  for (size_t i = 0; i < kPalette.size(); ++i) {
    EXPECT_EQ(RegisteredComponents()[i].Page, "Vexora");
    EXPECT_EQ(RegisteredComponents()[i].Class->ClassName, kPalette[i]);
    // Compares addresses: lookup by name and the palette entry must lead to the same class record,
    // not to equal copies.
    EXPECT_EQ(FindComponentClass(kPalette[i]), RegisteredComponents()[i].Class);
  }
  // A different record under a name already taken. Register may repeat its own records, but this
  // one has another address and another factory, so accepting it would make the name ambiguous.
  TComponentClassInfo other;
  other.ClassName = "TVexoraView";
  other.Create = [](TComponent* o) { return new TComponent(o); };
  EXPECT_THROW(RegisterComponents("Other", {&other}), EComponentError);
  TComponentClassInfo nameless;
  EXPECT_THROW(RegisterComponents("Other", {&nameless}), EComponentError);
  // The size check shows that neither refused call left an entry behind. That matters here because
  // both records are locals whose addresses die with the test.
  EXPECT_EQ(RegisteredComponents().size(), kPalette.size());
}

// A declared default that a new instance does not have would drop values
// from every form written (or store values nobody set).
TEST_F(Registered, DeclaredDefaultsAreWhatANewInstanceHas) {
  TComponent owner(nullptr);
  for (const TRegisteredComponent& e : RegisteredComponents()) {
    TComponent* c = e.Class->Create(&owner);
    EXPECT_EQ(c->ClassName(), e.Class->ClassName);
    for (const TPropInfo& p : e.Class->Properties) {
      // A property without a declared default has nothing to compare with. Such properties are
      // written to every form, as the round-trip test below expects.
      if (!p.Default) continue;
      EXPECT_TRUE(p.Get(c) == *p.Default) << e.Class->ClassName << "." << p.Name << " is " << Show(p.Get(c));
      // The writer's view of the same fact: a value equal to its default must not count as stored,
      // or untouched components would fill the form file.
      EXPECT_FALSE(IsStoredProp(c, p)) << e.Class->ClassName << "." << p.Name;
    }
  }
}

// Two or more values off their defaults for every class, of every kind of property.
const std::map<std::string, std::map<std::string, TPropValue>> kChanged = {
    {"TVexora", {{"AutoUndo", false}, {"StreamHeaders", true}, {"Zoom", int64_t{50}}, {"IOPreviewsParams", int64_t{1}}}},
    {"TVexoraVideoView", {{"VideoSource", int64_t{2}}, {"PreviewRate", int64_t{100}}, {"DisplayMode", int64_t{1}}}},
    {"TOpenVexoraDialog",
     {{"Filter", std::string("Pictures|*.png;*.jpg")}, {"FilterIndex", int64_t{2}}, {"Title", std::string("Öffnen")},
      {"Options", int64_t{ofAllowMultiSelect | ofFileMustExist}}}},
    {"TSaveVexoraDialog", {{"DefaultExt", std::string("tif")}, {"ExOptions", int64_t{0}}, {"Ctl3D", false}}},
    {"TVexoraProc", {{"AutoUndo", false}, {"MsgLanguage", int64_t{msGerman}}, {"Background", int64_t{0x123456}}}},
    {"TVexoraView",
     {{"Zoom", int64_t{250}}, {"ZoomFilter", int64_t{rfLanczos3}}, {"Center", true}, {"Hint", std::string("a view")},
      {"SelectionOptions", int64_t{1 << vxsoSizeable}}}},
    {"TVexoraMView", {{"ThumbWidth", int64_t{64}}, {"GridWidth", int64_t{3}}, {"SelectionColor", int64_t{clBlue}}}},
    {"TVexoraVect", {{"Scale", 2.5}, {"FloatDigits", int64_t{4}}, {"ShareBitmaps", false}}},
    {"TVexoraIO", {{"StreamHeaders", true}, {"MsgLanguage", int64_t{msItalian}}, {"PreviewsParams", int64_t{1}}}},
    {"TVexoraMIO", {{"MsgLanguage", int64_t{msFrench}}, {"PreviewsParams", int64_t{1}}}},
    {"THistogramBox", {{"HistogramKind", int64_t{HK(hkRed) | HK(hkBlue)}}, {"CompBar", false}}},
    {"TRulerBox", {{"DotPerUnit", 3.25}, {"RulerDir", int64_t{rdVertical}}, {"GripsCount", int64_t{2}}}},
    {"TVXGradientBar", {{"BeginColor", int64_t{clRed}}, {"Direction", int64_t{gdHorizontal}}}},
    {"THSVBox", {{"Hue", int64_t{200}}, {"Sat", int64_t{50}}, {"Visible", false}}},
};

// Sets the values of kChanged on one instance of each palette class, writes the form, checks which
// keys were stored, reads the text into a second form and compares the two. A class added to the
// palette needs an entry in kChanged too.
TEST_F(Registered, AFormOfEveryComponentRoundTripsWithOnlyChangedValuesStored) {
  TForm written(nullptr);
  written.SetName("Main");
  written.SetCaption("All of them");
  written.SetBounds(10, 20, 700, 500);
  int n = 0;
  for (const TRegisteredComponent& e : RegisteredComponents()) {
    TComponent* c = e.Class->Create(&written);
    c->SetName("C" + std::to_string(++n));
    if (auto* ctl = dynamic_cast<TControl*>(c)) {
      ctl->SetParent(&written);
      // Each control gets its own place and size, so swapped components or coordinates show up.
      // The third component, for example, lands at 15, 21 with size 103 × 83 if it is a control.
      ctl->SetBounds(n * 5, n * 7, 100 + n, 80 + n);
    }
    // Stops with the class name in the message; without it, at() below would throw an out_of_range
    // that names nothing.
    ASSERT_TRUE(kChanged.count(e.Class->ClassName)) << e.Class->ClassName;
    for (const auto& [name, value] : kChanged.at(e.Class->ClassName)) {
      const TPropInfo* p = e.Class->FindProperty(name);
      ASSERT_NE(p, nullptr) << name;
      p->Set(c, value);
      // Confirms that the setter took the value unchanged. If it clamped or ignored it, the later
      // comparison of stored keys would fail for a reason far from its cause.
      ASSERT_TRUE(p->Get(c) == value) << e.Class->ClassName << "." << name;
    }
  }
  const std::string text = design::FormToText(&written);

  // What is stored: the changed values and the places, nothing else.
  Json doc = Json::parse(text);
  ASSERT_EQ(doc["components"].size(), RegisteredComponents().size());
  for (const Json& c : doc["components"]) {
    const std::string cls = c["class"];
    std::set<std::string> keys;
    for (auto it = c["properties"].begin(); it != c["properties"].end(); ++it) keys.insert(it.key());
    std::set<std::string> want;
    for (const auto& kv : kChanged.at(cls)) want.insert(kv.first);
    // Expected keys are the changed properties plus those with no declared default. Comparing
    // whole sets catches both a lost value and a default stored needlessly.
    for (const TPropInfo& p : FindComponentClass(cls)->Properties)
      if (!p.Default) want.insert(p.Name);
    EXPECT_EQ(keys, want) << cls;
  }
  // Enumerations and sets are stored by their names.
  for (const Json& c : doc["components"]) {
    if (c["class"] != "TVexoraView") continue;
    EXPECT_EQ(c["properties"]["ZoomFilter"], "rfLanczos3");
    // The value set was 1 << vxsoSizeable, a single bit, so the stored array has one name.
    EXPECT_EQ(c["properties"]["SelectionOptions"], Json::array({"vxsoSizeable"}));
  }

  TForm read(nullptr);
  // The second argument does not name a file to open here; it is the label that error messages
  // start with.
  design::FormFromText(text, "all.json", &read);
  EXPECT_EQ(read.Name(), "Main");
  EXPECT_EQ(read.Caption(), "All of them");
  EXPECT_EQ(read.Width(), 700);
  ASSERT_EQ(read.ComponentCount(), written.ComponentCount());
  // Components are compared by index, so the order of creation has to survive the trip as well as
  // the values.
  for (int i = 0; i < read.ComponentCount(); ++i) {
    TComponent* a = written.Components(i);
    TComponent* b = read.Components(i);
    ASSERT_EQ(b->ClassName(), a->ClassName());
    EXPECT_EQ(b->Name(), a->Name());
    EXPECT_FALSE(b->HasState(csLoading));
    // Goes through every property of the class, not just the stored ones: a value left out of the
    // text must come back as the default of the new instance.
    for (const TPropInfo& p : FindComponentClass(a->ClassName())->Properties)
      EXPECT_TRUE(p.Get(a) == p.Get(b)) << a->ClassName() << "." << p.Name;
    if (auto* ctl = dynamic_cast<TControl*>(b)) {
      EXPECT_EQ(ctl->Parent(), &read);
    }
  }
  // Writing the copy must give the same text to the byte, so key order and number formatting have
  // to be stable. Otherwise, loading and saving an untouched form would change its file.
  EXPECT_EQ(design::FormToText(&read), text);
}

// A test class that counts Loaded, can hold controls, and fails in its setter
// (value 13) or in Loaded (value 99).
class TProbe : public TWinControl {
 public:
  // Alive counts living instances, raised here and lowered in the destructor, so a test can tell
  // whether a failed load really freed what it had made.
  explicit TProbe(TComponent* AOwner) : TWinControl(AOwner) { ++Alive; }
  ~TProbe() override { --Alive; }
  std::string ClassName() const override { return "TProbe"; }
  int Fragile() const { return FFragile; }
  // Throws before assigning, so a refused value leaves the old one in place.
  void SetFragile(int v) {
    if (v == 13) throw EInvalidOperation("unlucky value");
    FFragile = v;
  }
  int LoadedCalls = 0;
  // Stays -1 until Loaded runs, a value that differs from both the default 0 and the numbers used
  // in the tests.
  int FragileAtLoaded = -1;
  static inline int Alive = 0;

 protected:
  void Loaded() override {
    TWinControl::Loaded();
    ++LoadedCalls;
    // Keeps a copy of the value as it was when Loaded ran; reading FFragile after the load could
    // not tell whether the value had arrived before or after the call.
    FragileAtLoaded = FFragile;
    if (FFragile == 99) throw EInvalidOperation("refused to load");
  }

 private:
  int FFragile = 0;
};

// The registry keeps the address of the record, so it is a static built once by the lambda: it
// outlives each test and has the same address on every call.
TComponentClass ProbeClass() {
  static const TComponentClassInfo info = [] {
    TComponentClassInfo i;
    i.ClassName = "TProbe";
    i.IsControl = true;
    i.Create = [](TComponent* o) -> TComponent* { return new TProbe(o); };
    TPropInfo p;
    p.Name = "Fragile";
    p.Kind = pkInteger;
    // Must agree with the initial value of FFragile, and must be int64_t like the result of Get,
    // because values are compared as variants, type included.
    p.Default = int64_t{0};
    p.Get = [](TComponent* c) { return TPropValue(int64_t{static_cast<TProbe*>(c)->Fragile()}); };
    p.Set = [](TComponent* c, const TPropValue& v) {
      static_cast<TProbe*>(c)->SetFragile(static_cast<int>(std::get<int64_t>(v)));
    };
    i.Properties.push_back(p);
    return i;
  }();
  return &info;
}

// Inner stands before Outer in the text yet names it as its parent, so parents can be resolved
// only once all components exist. The third entry is a component without parent or properties.
TEST_F(Registered, LoadedComesOnceEachAfterEveryValueAndParentIsSet) {
  RegisterComponents("Test", {ProbeClass()});
  TForm f(nullptr);
  design::FormFromText(R"({"components": [
      {"class": "TProbe", "name": "Inner", "parent": "Outer", "properties": {"Fragile": 5}},
      {"class": "TProbe", "name": "Outer", "properties": {"Fragile": 7}},
      {"class": "TVexoraIO", "name": "IO1"}]})",
                       "probe.json", &f);
  ASSERT_EQ(f.ComponentCount(), 3);
  auto* inner = dynamic_cast<TProbe*>(f.Components(0));
  auto* outer = dynamic_cast<TProbe*>(f.Components(1));
  ASSERT_TRUE(inner && outer);
  EXPECT_EQ(inner->LoadedCalls, 1);
  EXPECT_EQ(outer->LoadedCalls, 1);
  // 5 rather than 0 or -1: the value from the text was already set when Loaded ran.
  EXPECT_EQ(inner->FragileAtLoaded, 5);
  EXPECT_EQ(inner->Parent(), outer);
  // Outer names no parent and therefore goes straight onto the form.
  EXPECT_EQ(outer->Parent(), &f);
}

// Links two classes to a view, a histogram to a processor and a dialog to an I/O component, all by
// name. Hist refers to Proc, which comes two entries later, so links need a pass of their own
// after creation.
TEST_F(Registered, LinksBetweenComponentsAreStoredByNameAndRestored) {
  const std::string text = R"({"components": [
      {"class": "THistogramBox", "name": "Hist", "properties": {"Left": 0, "Top": 0, "Width": 256, "Height": 100,
                                                              "AttachedVexoraProc": "Proc"}},
      {"class": "TVexoraView", "name": "View", "properties": {"Left": 0, "Top": 100, "Width": 200, "Height": 200}},
      {"class": "TVexoraProc", "name": "Proc", "properties": {"AttachedVexora": "View"}},
      {"class": "TVexoraIO", "name": "IO", "properties": {"AttachedVexora": "View"}},
      {"class": "TSaveVexoraDialog", "name": "Save", "properties": {"AttachedVexoraIO": "IO"}}]})";
  TForm f(nullptr);
  design::FormFromText(text, "links.json", &f);
  auto* hist = dynamic_cast<THistogramBox*>(f.Components(0));
  auto* view = dynamic_cast<TVexoraView*>(f.Components(1));
  auto* proc = dynamic_cast<TVexoraProc*>(f.Components(2));
  auto* io = dynamic_cast<TVexoraIO*>(f.Components(3));
  ASSERT_TRUE(hist && view && proc && io);
  EXPECT_EQ(hist->AttachedVexoraProc(), proc);  // linked to a component later in the file
  EXPECT_EQ(proc->AttachedVexora(), static_cast<TVXViewLink*>(view));
  EXPECT_EQ(io->AttachedVexora(), static_cast<TVXViewLink*>(view));
  // The link has to work, not just be recorded: the I/O component now gives out the bitmap of the
  // view.
  EXPECT_EQ(io->Bitmap(), view->Bitmap());
  EXPECT_EQ(dynamic_cast<TSaveVexoraDialog*>(f.Components(4))->AttachedVexoraIO(), io);
  // Written back the same; a link to a component of another form is refused.
  Json again = Json::parse(design::FormToText(&f));
  EXPECT_EQ(again["components"][0]["properties"]["AttachedVexoraProc"], "Proc");
  EXPECT_EQ(again["components"][4]["properties"]["AttachedVexoraIO"], "IO");
  TForm other(nullptr);
  TVexoraView elsewhere(&other);
  // Named on purpose, so that the refusal below is due to the foreign owner and not to a missing
  // name.
  elsewhere.SetName("Elsewhere");
  io->SetAttachedVexora(&elsewhere);
  EXPECT_THROW(design::FormToText(&f), EComponentError);
  // elsewhere is destroyed before f, which owns io, so the link is taken away while both ends
  // still exist.
  io->SetAttachedVexora(nullptr);
}

// Runs each faulty text against a new form. The message must start with the file label and contain
// the culprit, and nothing may remain of the components made before the fault was found.
TEST_F(Registered, BadDescriptionsAreRefusedNamingFileAndCulpritAndLeaveNothing) {
  RegisterComponents("Test", {ProbeClass()});
  const std::string ok = R"({"class": "TVexoraView", "name": "V1", "properties": {"Zoom": 200}})";
  // Puts the valid V1 in front of the faulty part, so there is something to undo when loading
  // fails. The argument may hold several components separated by commas, as the parent loop and
  // the link cases do.
  auto with = [&](const std::string& c) { return R"({"components": [)" + ok + "," + c + "]}"; };
  struct TCase {
    // Culprit is a part of the expected message, not the whole of it, so the wording around it may
    // change.
    std::string Text, Culprit;
  } cases[] = {
      {with(R"({"class": "TNoSuchThing", "name": "X"})"), "unknown class TNoSuchThing"},
      {with(R"({"class": "TVexoraView", "name": "V2", "properties": {"Zooom": 3}})"), "TVexoraView.Zooom"},
      {with(R"({"class": "TVexoraView", "name": "V2", "properties": {"ZoomFilter": "rfSharp"}})"), "V2.ZoomFilter"},
      {with(R"({"class": "TVexoraView", "name": "V2", "properties": {"Zoom": 1e9}})"), "V2.Zoom"},
      {with(R"({"class": "TVexoraView", "name": "V2", "properties": {"Zoom": 18446744073709551615}})"), "V2.Zoom"},
      {with(R"({"class": "TVexoraView", "name": "V2", "properties": {"Center": 1}})"), "V2.Center"},
      {with(R"({"class": "TVexoraView", "name": "V2", "properties": {"SelectionOptions": ["vxsoNope"]}})"),
       "V2.SelectionOptions"},
      {with(R"({"class": "TVexoraView", "name": "V1"})"), "duplicate name V1"},
      {with(R"({"class": "TVexoraView", "name": "9lives"})"), "no valid name"},
      {with(R"({"class": "TVexoraView", "name": "V2", "parent": "Nowhere"})"), "unknown parent Nowhere"},
      {with(R"({"class": "TVexoraView", "name": "V2", "parent": "IO"}, {"class": "TVexoraIO", "name": "IO"})"),
       "is no control"},
      {with(R"({"class": "TVexoraIO", "name": "IO", "parent": "V1"})"), "IO: a TVexoraIO has no parent"},
      {with(R"({"class": "TProbe", "name": "A", "parent": "B"}, {"class": "TProbe", "name": "B", "parent": "A"})"),
       "loop"},
      {with(R"({"class": "TProbe", "name": "P", "properties": {"Fragile": 13}})"), "unlucky value"},
      {with(R"({"class": "TVexoraView", "name": "V2", "handlers": {"OnClick": "Go"}})"), "V2: unknown entry"},
      {with(R"({"class": "TVexoraView", "name": "V2", "events": {"OnClik": "Go"}})"),
       "V2: unknown event TVexoraView.OnClik"},
      {with(R"({"class": "TVexoraIO", "name": "IO", "events": {"OnClick": "Go"}})"), "unknown event TVexoraIO.OnClick"},
      {with(R"({"class": "TVexoraView", "name": "V2", "events": {"OnClick": "Go; rm"}})"), "V2.OnClick: the name of a handler"},
      {with(R"({"class": "TVexoraView", "name": "V2", "events": {"OnClick": ""}})"), "V2.OnClick: the name of a handler"},
      {with(R"({"class": "TVexoraView", "name": "V2", "events": {"OnClick": 7}})"), "V2.OnClick: the name of a handler"},
      {with(R"({"class": "TVexoraView", "name": "V2", "events": ["OnClick"]})"), "V2: events is not an object"},
      {with(R"({"class": "TVexoraIO", "name": "IO", "properties": {"AttachedVexora": "Ghost"}})"),
       "IO.AttachedVexora: unknown component Ghost"},
      {with(R"({"class": "TVexoraIO", "name": "IO", "properties": {"AttachedVexora": "P"}}, {"class": "TVexoraProc", "name": "P"})"),
       "IO.AttachedVexora: P (TVexoraProc) cannot be linked here"},
      {with(R"({"class": "TSaveVexoraDialog", "name": "S", "properties": {"AttachedVexoraIO": "V1"}})"),
       "S.AttachedVexoraIO: V1 (TVexoraView) cannot be linked here"},
      {R"({"components": [)" + ok + ",", "not a form description"},
      {std::string(100000, '[') + std::string(100000, ']'), "nested too deeply"},
      {R"({"form": {"Width": -5}, "components": []})", "form: Width"},
      {R"({"form": {"Colour": 5}})", "form: unknown property Colour"},
      {R"([1, 2])", "an object expected"},
  };
  for (const TCase& c : cases) {
    TForm f(nullptr);
    try {
      design::FormFromText(c.Text, "bad.json", &f);
      // Cut to 200 characters because the nesting case alone is 200000 brackets long.
      ADD_FAILURE() << "accepted: " << c.Text.substr(0, 200);
    } catch (const EComponentError& e) {
      std::string m = e.what();
      // rfind with start position 0 can match only at the beginning, which makes this a "starts
      // with" test. In the case with value 13 the setter itself says just "unlucky value", so the
      // loader has to add the label.
      EXPECT_EQ(m.rfind("bad.json: ", 0), 0u) << m;
      EXPECT_NE(m.find(c.Culprit), std::string::npos) << m;
    }
    EXPECT_EQ(f.ComponentCount(), 0) << c.Culprit;
    // Checked while f still exists, so the zero must come from the loader's own cleanup and not
    // from the destructor of the form.
    EXPECT_EQ(TProbe::Alive, 0) << c.Culprit;
  }
}

TEST_F(Registered, FilesAreWrittenWholeAndReadBack) {
  vxtest::TempDir dir;
  const std::string name = (dir / "form.json");
  TForm f(nullptr);
  auto* ruler = FindComponentClass("TRulerBox")->Create(&f);
  ruler->SetName("Ruler");
  static_cast<TControl*>(ruler)->SetParent(&f);
  // 0.125 is 1/8 and exact in binary, so it can be compared for equality here and prints as the
  // same digits from Python.
  FindComponentClass("TRulerBox")->FindProperty("Frequency")->Set(ruler, 0.125);
  design::WriteFormFile(name, &f);
  // Python's reader agrees on what was written.
  int raw = 0;
  std::string out = vxtest::ShellOutput(
      "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "print(d[\"components\"][0][\"properties\"][\"Frequency\"])' " + vxtest::ShellQuote(name), &raw);
  EXPECT_EQ(out, "0.125\n");
  // A text that is not UTF-8 is refused rather than written altered.
  TForm h(nullptr);
  auto* view = FindComponentClass("TVexoraView")->Create(&h);
  view->SetName("V");
  // The lone byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence that never
  // follows, so the text is invalid.
  FindComponentClass("TVexoraView")->FindProperty("Hint")->Set(view, std::string("caf\xe9"));
  EXPECT_THROW(design::FormToText(&h), EComponentError);

  TForm g(nullptr);
  design::ReadFormFile(name, &g);
  ASSERT_EQ(g.ComponentCount(), 1);
  EXPECT_EQ(std::get<double>(FindComponentClass("TRulerBox")->FindProperty("Frequency")->Get(g.Components(0))), 0.125);
  try {
    // Catches the general Exception type, since what matters is that the message names the file
    // that could not be read.
    design::ReadFormFile((dir / "missing.json"), &g);
    ADD_FAILURE() << "a missing file was read";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos) << e.what();
  }
}

// Runs the tool as a user would: a good form must give a picture with the right size and colours,
// a bad one exit code 1 and a message naming the culprit.
TEST(FormCommand, DrawsAFormFileAndRefusesABadOne) {
  vxtest::TempDir dir;
  const std::string good = (dir / "good.json"), bad = (dir / "bad.json"), png = (dir / "form.png");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool starts. Colours carry red in the lowest byte: 255 is 0x0000FF, pure red, and 16711680 is
  // 0xFF0000, pure blue.
  std::ofstream(good) << R"({"form": {"Width": 320, "Height": 200, "Caption": "Two"},
    "components": [{"class": "TVXGradientBar", "name": "Bar", "properties": {"Left": 0, "Top": 0, "Width": 320,
                    "Height": 40, "BeginColor": 255, "EndColor": 16711680, "Direction": "gdHorizontal"}},
                   {"class": "THSVBox", "name": "Box", "properties": {"Left": 10, "Top": 60, "Width": 120,
                    "Height": 120}}]})";
  std::ofstream(bad) << R"({"components": [{"class": "TButtonX", "name": "B"}]})";
  const std::string tool = vxtest::ShellQuote(VX_TOOL_PATH);
  int raw = 0;
  std::string out = vxtest::ShellOutput(tool + " form " + vxtest::ShellQuote(good) + " --png " +
                                            vxtest::ShellQuote(png) + " 2>&1", &raw);
  ASSERT_EQ(vxtest::ExitCodeOf(raw), 0) << out;
  // ImageMagick reads the frame: the form's client area, the bar running
  // from red at its left end to blue at its right end.
  out = vxtest::ShellOutput("convert-im6.q16 " + vxtest::ShellQuote(png) +
                            " -format '%w %h %[fx:int(255*p{1,20}.r)] %[fx:int(255*p{1,20}.b)] "
                            "%[fx:int(255*p{318,20}.r)] %[fx:int(255*p{318,20}.b)]' info: 2>&1");
  int w = 0, h = 0, r1 = 0, b1 = 0, r2 = 0, b2 = 0;
  // Expects all six numbers; if convert fails, its error text does not parse and is shown. The
  // samples at x = 1 and x = 318, y = 20 lie inside the bar, which is 320 wide and 40 high.
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d %d", &w, &h, &r1, &b1, &r2, &b2), 6) << out;
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  // The limits 240 and 15 leave room for the gradient: over 320 pixels a channel changes by about
  // 0.8 per pixel, so points next to the ends are nearly but not exactly pure.
  EXPECT_GT(r1, 240) << out;
  EXPECT_LT(b1, 15) << out;
  EXPECT_LT(r2, 15) << out;
  EXPECT_GT(b2, 240) << out;
  out = vxtest::ShellOutput(tool + " form " + vxtest::ShellQuote(bad) + " --png " + vxtest::ShellQuote(png) + " 2>&1",
                            &raw);
  EXPECT_EQ(vxtest::ExitCodeOf(raw), 1);
  // Searches instead of comparing the start, because the tool was given the full path and other
  // text may precede the file name.
  EXPECT_NE(out.find("bad.json: unknown class TButtonX"), std::string::npos) << out;
}

// Once in a real window: the X11 frame of the form equals the headless one.
TEST(FormCommand, RealWindowShowsTheSameFormAsTheHeadlessDrawing) {
  // Returns the raw status of system(), which is 0 only when the command ran and exited with 0.
  auto sh = [](const std::string& c) { return std::system(c.c_str()); };
  if (sh("command -v xvfb-run >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xwd not installed";
  vxtest::TempDir dir;
  const std::string d = dir.Path(), tool = VX_TOOL_PATH;
  std::ofstream(d + "/f.json") << R"({"form": {"Left": 40, "Top": 40, "Width": 300, "Height": 180},
    "components": [{"class": "TVXGradientBar", "name": "Bar", "properties": {"Left": 0, "Top": 0, "Width": 300,
                    "Height": 50, "BeginColor": 65280, "EndColor": 255, "Direction": "gdHorizontal"}},
                   {"class": "TRulerBox", "name": "Ruler", "properties": {"Left": 0, "Top": 60, "Width": 300,
                    "Height": 40, "GripsCount": 2}}]})";
  ASSERT_EQ(sh("'" + tool + "' form '" + d + "/f.json' --png '" + d + "/head.png'"), 0);
  // The script starts the tool in the background, waits for the window to appear, dumps the root
  // window and then collects the exit code of the tool. The dump has to happen before the tool
  // closes by itself, so the pause and the value for --exit-after belong together. The code goes
  // through a file because the script's own status is that of its last echo.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << tool << "' form '" << d << "/f.json' --exit-after 3000 & pid=$!\n"
                               << "sleep 1.5\n"
                               << "xwd -root -silent > '" << d << "/shot.xwd'\n"
                               << "wait $pid\n"
                               << "echo $? > '" << d << "/rc'\n";
  // A trial run with the same screen settings separates a machine that cannot start the server,
  // which skips the test, from a real failure in the run below. The timeouts keep a stuck server
  // from blocking the suite.
  if (sh("timeout 60 xvfb-run -a -s '-screen 0 400x300x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  ASSERT_EQ(sh("timeout 90 xvfb-run -a -s '-screen 0 400x300x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  // If the file is missing, the extraction leaves rc alone, so -1 remains and the check fails
  // instead of passing on a 0.
  int rc = -1;
  std::ifstream(d + "/rc") >> rc;
  EXPECT_EQ(rc, 0);
  // Cuts the form out of the screen dump: the offset 40, 40 and size 300 × 180 repeat Left, Top,
  // Width and Height from the JSON above and must change with them. No window manager is started
  // that could move or frame the window. The rgb format is bare bytes without a header, so the two
  // files compare directly.
  ASSERT_EQ(sh("convert-im6.q16 '" + d + "/shot.xwd' -crop 300x180+40+40 +repage -depth 8 rgb:'" + d + "/x11.rgb'"), 0);
  ASSERT_EQ(sh("convert-im6.q16 '" + d + "/head.png' -depth 8 rgb:'" + d + "/head.rgb'"), 0);
  vxtest::Bytes x11 = vxtest::ReadBytes(d + "/x11.rgb"), head = vxtest::ReadBytes(d + "/head.rgb");
  // 300 × 180 pixels at three bytes each, 162000 in all. Together with the next check it also
  // keeps the loop below from indexing past the end of x11.
  ASSERT_EQ(head.size(), 300u * 180 * 3);
  ASSERT_EQ(x11.size(), head.size());
  size_t wrong = 0;
  // Counts differing bytes instead of stopping at the first, so a failure tells a stray pixel from
  // an entirely different picture.
  for (size_t i = 0; i < head.size(); ++i) wrong += x11[i] != head[i];
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
