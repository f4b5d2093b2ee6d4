/*
 * Describes component classes as tables, so that other code can create components and read, write
 * or connect their properties and events by name. Prop, RefProp, FieldEvent and SetterEvent wrap
 * member pointers in closures that take a plain TComponent, and the Add… helpers collect the
 * entries that several classes share. Each …Class function fills its table on the first call and
 * returns the address of the same static object from then on. The closures use static_cast on the
 * component, so a table may be used only with objects of its own class or of one derived from it.
 */
#include <vexora/design/ClassInfo.h>

#include <any>
#include <string>
#include <type_traits>

#include <vexora/components/Vexora.h>
#include <vexora/controls/HistogramBox.h>
#include <vexora/controls/HsvBox.h>
#include <vexora/controls/RulerBox.h>
#include <vexora/controls/VxGradientBar.h>
#include <vexora/dialogs/VexoraDialogs.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/ui/Controls.h>
#include <vexora/proc/VexoraProc.h>
#include <vexora/vect/VexoraVect.h>
#include <vexora/views/VexoraVideoView.h>
#include <vexora/views/VexoraView.h>

namespace vx::design {

namespace {

// Reduces a getter's result to one of four stored types: bool, double, string or int64_t. bool is
// tested first because it would otherwise pass as a whole number; integers, colours, enums and bit
// sets all end in the last branch.
template <class T>
TPropValue ToValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>)
    return v;
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<double>(v);
  else if constexpr (std::is_convertible_v<T, std::string>)
    return std::string(v);
  else
    return static_cast<int64_t>(v);
}

// The way back, for a setter's argument. std::get throws std::bad_variant_access when the value
// holds another type, so a whole number is not accepted for a float property: 40.0 works for
// LabelFreq, int64_t{40} does not. Whole numbers are then cast to T; the Min and Max of a property
// play no part here.
template <class T>
T FromValue(const TPropValue& v) {
  if constexpr (std::is_same_v<T, bool>)
    return std::get<bool>(v);
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(std::get<double>(v));
  else if constexpr (std::is_same_v<T, std::string>)
    return std::get<std::string>(v);
  else
    return static_cast<T>(std::get<int64_t>(v));
}

// A property over a getter and a setter of class C (or of one of its bases).
template <class C, class R, class A>
TPropInfo Prop(std::string Name, TPropKind Kind, R (C::*Get)() const, void (C::*Set)(A),
               std::optional<TPropValue> Default, std::vector<std::string> Names = {}) {
  using V = std::decay_t<A>;
  // C is deduced from both member pointers, so getter and setter must be declared in the same
  // class, while R and A may differ, as with a getter by value and a setter by const reference.
  // decay_t strips that reference, so V can hold the value itself.
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = Kind;
  p.Names = std::move(Names);
  p.Default = std::move(Default);
  // Only the member pointer is captured; the object comes in with each call, so one entry serves
  // any number of components.
  p.Get = [Get](TComponent* o) { return ToValue<std::decay_t<R>>((static_cast<C*>(o)->*Get)()); };
  p.Set = [Set](TComponent* o, const TPropValue& v) { (static_cast<C*>(o)->*Set)(FromValue<V>(v)); };
  return p;
}

// A link to another component; the getter and setter may take any base or
// interface of it.
template <class C, class T>
TPropInfo RefProp(std::string Name, T* (C::*Get)() const, void (C::*Set)(T*)) {
  // Set is not filled in: a link is read as a name through Get but written through SetRef, which
  // takes the component itself. The empty default stands for no link, the same text that Get gives
  // in that case.
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = pkComponent;
  p.Default = std::string();
  // T may be an interface that is not derived from TComponent, so the way to the component is a
  // dynamic_cast across the object; a null link stays null.
  p.GetRef = [Get](TComponent* o) -> TComponent* { return dynamic_cast<TComponent*>((static_cast<C*>(o)->*Get)()); };
  p.Get = [g = p.GetRef](TComponent* o) {
    TComponent* r = g(o);
    return TPropValue(r ? r->Name() : std::string());
  };
  p.SetRef = [Set, g = p.GetRef](TComponent* o, TComponent* r) {
    // A null r clears the link. A component that is not a T is turned down before the setter is
    // called, so the old link stays.
    T* t = r ? dynamic_cast<T*>(r) : nullptr;
    if (r && !t) return false;
    (static_cast<C*>(o)->*Set)(t);
    return g(o) == r;  // a setter may refuse what it cannot use
  };
  return p;
}

// An event that is a public delegate field of C.
template <class C, class E>
TEventInfo FieldEvent(std::string Name, E C::*Field) {
  TEventInfo e;
  e.Name = std::move(Name);
  // any_cast looks for exactly E and converts nothing: a handler wrapped as another delegate type
  // gives null, the result is false and the field keeps its old handler. A match replaces the
  // handler that was there.
  e.Bind = [Field](TComponent* o, const std::any& h) {
    const E* d = std::any_cast<E>(&h);
    if (!d) return false;
    static_cast<C*>(o)->*Field = *d;
    return true;
  };
  return e;
}

// An event set through a setter of C (it passes the handler on inside).
template <class C, class A>
TEventInfo SetterEvent(std::string Name, void (C::*Set)(A)) {
  using E = std::decay_t<A>;
  // Works like FieldEvent, with E taken from the setter's parameter: a setter by const reference
  // still matches a handler stored by value.
  TEventInfo e;
  e.Name = std::move(Name);
  e.Bind = [Set](TComponent* o, const std::any& h) {
    const E* d = std::any_cast<E>(&h);
    if (!d) return false;
    (static_cast<C*>(o)->*Set)(*d);
    return true;
  };
  return e;
}

void AddControlEvents(std::vector<TEventInfo>& v) {
  using C = TControl;
  v.push_back(FieldEvent("OnClick", &C::OnClick));
  v.push_back(FieldEvent("OnDblClick", &C::OnDblClick));
  v.push_back(FieldEvent("OnMouseDown", &C::OnMouseDown));
  v.push_back(FieldEvent("OnMouseMove", &C::OnMouseMove));
  v.push_back(FieldEvent("OnMouseUp", &C::OnMouseUp));
  v.push_back(FieldEvent("OnMouseWheel", &C::OnMouseWheel));
  v.push_back(FieldEvent("OnKeyDown", &C::OnKeyDown));
  v.push_back(FieldEvent("OnKeyUp", &C::OnKeyUp));
  v.push_back(FieldEvent("OnKeyPress", &C::OnKeyPress));
  v.push_back(FieldEvent("OnResize", &C::OnResize));
}

// Brings the control events along, so a class calls either this or AddControlEvents; with both,
// the names would appear twice.
void AddImageViewEvents(std::vector<TEventInfo>& v) {
  AddControlEvents(v);
  using C = TVexoraView;
  v.push_back(FieldEvent("OnViewChange", &C::OnViewChange));
  v.push_back(FieldEvent("OnImageChange", &C::OnImageChange));
  v.push_back(FieldEvent("OnSelectionChanging", &C::OnSelectionChanging));
  v.push_back(FieldEvent("OnSelectionChange", &C::OnSelectionChange));
}

// Takes and returns the entry by value so that it can wrap a call of Prop. It only notes the
// bounds; the closure in Set works as before.
TPropInfo Ranged(TPropInfo p, int64_t Min, int64_t Max) {
  p.Min = Min;
  p.Max = Max;
  return p;
}

// An entry carries names but no numbers, so in each of these lists the place of a name is its only
// link to the enum's value. A new enumerator has to go in at the same place here.
const std::vector<std::string> kAlignNames = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const std::vector<std::string> kLanguageNames = {"msSystem",  "msEnglish", "msItalian",    "msGerman", "msSpanish",
                                                 "msFrench",  "msPortuguese", "msGreek", "msUser"};
const std::vector<std::string> kFilterNames = {"rfNone",    "rfTriangle", "rfHermite", "rfBell",
                                               "rfBSpline", "rfLanczos3", "rfMitchell"};
const std::vector<std::string> kBackgroundStyleNames = {"vxbsSolid",    "vxbsHorizontal", "vxbsVertical",
                                                        "vxbsFDiagonal", "vxbsBDiagonal",  "vxbsCross",
                                                        "vxbsDiagCross", "vxbsChessboard", "vxbsDiagonals"};
const std::vector<std::string> kBorderStyleNames = {"bsNone",   "bsSingle",     "bsSizeable",
                                                    "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const std::vector<std::string> kScrollNames = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};

// What every control publishes: its place (always stored) and its state.
void AddControlProps(std::vector<TPropInfo>& v) {
  v.push_back(Prop("Left", pkInteger, &TControl::Left, &TControl::SetLeft, std::nullopt));
  v.push_back(Prop("Top", pkInteger, &TControl::Top, &TControl::SetTop, std::nullopt));
  v.push_back(Ranged(Prop("Width", pkInteger, &TControl::Width, &TControl::SetWidth, std::nullopt), 0, 32767));
  v.push_back(Ranged(Prop("Height", pkInteger, &TControl::Height, &TControl::SetHeight, std::nullopt), 0, 32767));
  // Defaults are given in the type that ToValue produces, here int64_t for an enum. Variants
  // holding different types never compare equal, so a default of another type could not match a
  // value read by Get.
  v.push_back(Prop("Align", pkEnum, &TControl::Align, &TControl::SetAlign, int64_t{alNone}, kAlignNames));
  v.push_back(Prop("Visible", pkBoolean, &TControl::Visible, &TControl::SetVisible, true));
  v.push_back(Prop("Enabled", pkBoolean, &TControl::Enabled, &TControl::SetEnabled, true));
  v.push_back(Prop("Hint", pkString, &TControl::Hint, &TControl::SetHint, std::string()));
  v.push_back(Prop("ShowHint", pkBoolean, &TControl::ShowHint, &TControl::SetShowHint, false));
}

void AddViewProps(std::vector<TPropInfo>& v) {
  AddControlProps(v);
  v.push_back(Prop("Background", pkColor, &TVXView::Background, &TVXView::SetBackGround, int64_t{clBtnFace}));
  v.push_back(Prop("BorderStyle", pkEnum, &TVXView::BorderStyle, &TVXView::SetBorderStyle, int64_t{bsSingle},
                   kBorderStyleNames));
}

// The property helpers form a chain: this one starts with AddViewProps, which starts with
// AddControlProps. A class calls just the one that fits it, and a property added here shows up in
// TVexora, TVexoraView, TVexoraVect and TVexoraVideoView.
void AddImageViewProps(std::vector<TPropInfo>& v) {
  AddViewProps(v);
  using V = TVexoraView;
  v.push_back(Ranged(Prop("Zoom", pkInteger, &V::Zoom, &V::SetZoom, int64_t{100}), 1, 10000));
  v.push_back(Prop("Center", pkBoolean, &V::Center, &V::SetCenter, false));
  v.push_back(Prop("AutoFit", pkBoolean, &V::AutoFit, &V::SetAutoFit, false));
  v.push_back(Prop("DoubleBuffer", pkBoolean, &V::DoubleBuffer, &V::SetDoubleBuffer, false));
  v.push_back(Prop("DelayZoomFilter", pkBoolean, &V::DelayZoomFilter, &V::SetDelayZoomFilter, false));
  v.push_back(Prop("ZoomFilter", pkEnum, &V::ZoomFilter, &V::SetZoomFilter, int64_t{rfNone}, kFilterNames));
  v.push_back(Prop("ScrollBars", pkEnum, &V::ScrollBars, &V::SetScrollBars, int64_t{ssNone}, kScrollNames));
  v.push_back(Prop("BackgroundStyle", pkEnum, &V::BackgroundStyle, &V::SetBackgroundStyle, int64_t{vxbsSolid},
                   kBackgroundStyleNames));
  // These enumerators are bit numbers, so each is shifted to form the mask; the default has all
  // three options on.
  v.push_back(Prop("SelectionOptions", pkSet, &V::SelectionOptions, &V::SetSelectionOptions,
                   int64_t{(1 << vxsoAnimated) | (1 << vxsoSizeable) | (1 << vxsoMoveable)},
                   {"vxsoAnimated", "vxsoSizeable", "vxsoMoveable"}));
}

// Starts a table with empty lists for the caller to fill. Create hands the owner to the
// constructor and returns a plain new object. IsControl is passed by hand and not derived from C,
// so it has to agree with the class.
template <class C>
TComponentClassInfo Info(std::string Name, bool IsControl) {
  TComponentClassInfo i;
  i.ClassName = std::move(Name);
  i.Create = [](TComponent* Owner) -> TComponent* { return new C(Owner); };
  i.IsControl = IsControl;
  return i;
}

}  // namespace

TComponentClass VexoraClass() {
  // The lambda lets the table be built step by step and still be const. A local static is set up
  // once, on the first call, even when several threads arrive together, and lives to the end of
  // the program, so the returned pointer can be kept and compared.
  static const TComponentClassInfo info = [] {
    using C = TVexora;
    TComponentClassInfo i = Info<C>("TVexora", true);
    AddImageViewProps(i.Properties);
    auto& p = i.Properties;
    p.push_back(Prop("AutoUndo", pkBoolean, &C::AutoUndo, &C::SetAutoUndo, true));
    p.push_back(Prop("MsgLanguage", pkEnum, &C::MsgLanguage, &C::SetMsgLanguage, int64_t{msSystem}, kLanguageNames));
    // This class has two preview sets, so each has its own property name; TVexoraProc and
    // TVexoraIO publish their single set as PreviewsParams. A default of 0 is the empty set.
    p.push_back(Prop("ProcPreviewsParams", pkSet, &C::ProcPreviewsParams, &C::SetProcPreviewsParams, int64_t{0},
                     {"prppDefaultLockPreview"}));
    p.push_back(Prop("IOPreviewsParams", pkSet, &C::IOPreviewsParams, &C::SetIOPreviewsParams, int64_t{0},
                     {"ioppDefaultLockPreview"}));
    p.push_back(Prop("StreamHeaders", pkBoolean, &C::StreamHeaders, &C::SetStreamHeaders, false));
    AddImageViewEvents(i.Events);
    // These three go through setters and not fields, unlike the events of the same names in
    // TVexoraProc and TVexoraIO.
    i.Events.push_back(SetterEvent("OnProgress", &C::SetOnProgress));
    i.Events.push_back(SetterEvent("OnPreview", &C::SetOnPreview));
    i.Events.push_back(SetterEvent("OnIOPreview", &C::SetOnIOPreview));
    return i;
  }();
  return &info;
}

TComponentClass VexoraProcClass() {
  static const TComponentClassInfo info = [] {
    using C = TVexoraProc;
    // Not a control, so the shared lists, whose closures cast to TControl or a view class, must
    // not be added.
    TComponentClassInfo i = Info<C>("TVexoraProc", false);
    i.Properties.push_back(RefProp("AttachedVexora", &C::AttachedVexora, &C::SetAttachedVexora));
    i.Properties.push_back(Prop("AutoUndo", pkBoolean, &C::AutoUndo, &C::SetAutoUndo, true));
    i.Properties.push_back(Prop("Background", pkColor, &C::Background, &C::SetBackground, int64_t{clBlack}));
    i.Properties.push_back(
        Prop("MsgLanguage", pkEnum, &C::MsgLanguage, &C::SetMsgLanguage, int64_t{msSystem}, kLanguageNames));
    i.Properties.push_back(Prop("PreviewsParams", pkSet, &C::PreviewsParams, &C::SetPreviewsParams, int64_t{0},
                                {"prppDefaultLockPreview"}));
    i.Events.push_back(FieldEvent("OnProgress", &C::OnProgress));
    i.Events.push_back(FieldEvent("OnPreview", &C::OnPreview));
    return i;
  }();
  return &info;
}

TComponentClass VexoraViewClass() {
  static const TComponentClassInfo info = [] {
    // Has nothing beyond the shared lists, so this table is exactly what the other three image
    // view classes start from.
    TComponentClassInfo i = Info<TVexoraView>("TVexoraView", true);
    AddImageViewProps(i.Properties);
    AddImageViewEvents(i.Events);
    return i;
  }();
  return &info;
}

TComponentClass VexoraMViewClass() {
  static const TComponentClassInfo info = [] {
    using C = TVexoraMView;
    TComponentClassInfo i = Info<C>("TVexoraMView", true);
    // Starts from AddViewProps and not AddImageViewProps, so Zoom, ScrollBars and the selection
    // options are not published here. For the same reason OnViewChange is added by hand below,
    // next to the plain control events.
    AddViewProps(i.Properties);
    auto& p = i.Properties;
    p.push_back(Ranged(Prop("ThumbWidth", pkInteger, &C::ThumbWidth, &C::SetThumbWidth, int64_t{100}), 1, 32767));
    p.push_back(Ranged(Prop("ThumbHeight", pkInteger, &C::ThumbHeight, &C::SetThumbHeight, int64_t{100}), 1, 32767));
    p.push_back(Ranged(Prop("HorizBorder", pkInteger, &C::HorizBorder, &C::SetHorizBorder, int64_t{4}), 0, 32767));
    p.push_back(Ranged(Prop("VertBorder", pkInteger, &C::VertBorder, &C::SetVertBorder, int64_t{4}), 0, 32767));
    p.push_back(Ranged(Prop("BottomGap", pkInteger, &C::BottomGap, &C::SetBottomGap, int64_t{0}), 0, 32767));
    p.push_back(Ranged(Prop("UpperGap", pkInteger, &C::UpperGap, &C::SetUpperGap, int64_t{0}), 0, 32767));
    p.push_back(Prop("VisibleSelection", pkBoolean, &C::VisibleSelection, &C::SetVisibleSelection, true));
    p.push_back(Ranged(Prop("SelectionWidth", pkInteger, &C::SelectionWidth, &C::SetSelectionWidth, int64_t{3}), 0,
                       1000));
    p.push_back(Prop("SelectionColor", pkColor, &C::SelectionColor, &C::SetSelectionColor, int64_t{clRed}));
    p.push_back(Prop("GridWidth", pkInteger, &C::GridWidth, &C::SetGridWidth, int64_t{0}));
    p.push_back(Prop("PlayLoop", pkBoolean, &C::PlayLoop, &C::SetPlayLoop, true));
    AddControlEvents(i.Events);
    i.Events.push_back(FieldEvent("OnViewChange", &C::OnViewChange));
    i.Events.push_back(FieldEvent("OnImageIDRequest", &C::OnImageIDRequest));
    i.Events.push_back(FieldEvent("OnImageDraw", &C::OnImageDraw));
    i.Events.push_back(FieldEvent("OnImageSelect", &C::OnImageSelect));
    i.Events.push_back(FieldEvent("OnIOProgress", &C::OnIOProgress));
    i.Events.push_back(FieldEvent("OnDrawProgress", &C::OnDrawProgress));
    return i;
  }();
  return &info;
}

TComponentClass VexoraVectClass() {
  static const TComponentClassInfo info = [] {
    using C = TVexoraVect;
    TComponentClassInfo i = Info<C>("TVexoraVect", true);
    AddImageViewProps(i.Properties);
    auto& p = i.Properties;
    p.push_back(Prop("ZoomObjectsWidth", pkBoolean, &C::ZoomObjectsWidth, &C::SetZoomObjectsWidth, true));
    p.push_back(Prop("ShareBitmaps", pkBoolean, &C::ShareBitmaps, &C::SetShareBitmaps, true));
    p.push_back(Ranged(Prop("FloatDigits", pkInteger, &C::FloatDigits, &C::SetFloatDigits, int64_t{2}), 0, 18));
    p.push_back(Ranged(Prop("FloatPrecision", pkInteger, &C::FloatPrecision, &C::SetFloatPrecision, int64_t{15}),
                       0, 18));
    // The default is a double literal because ToValue turns a floating type into double; FromValue
    // casts it back to the setter's own type.
    p.push_back(Prop("Scale", pkFloat, &C::Scale, &C::SetScale, 1.0));
    AddImageViewEvents(i.Events);
    i.Events.push_back(FieldEvent("OnSelectObject", &C::OnSelectObject));
    i.Events.push_back(FieldEvent("OnVectorialChanged", &C::OnVectorialChanged));
    i.Events.push_back(FieldEvent("OnNewObject", &C::OnNewObject));
    i.Events.push_back(FieldEvent("OnMeasureHint", &C::OnMeasureHint));
    return i;
  }();
  return &info;
}

TComponentClass VexoraVideoViewClass() {
  static const TComponentClassInfo info = [] {
    using C = TVexoraVideoView;
    TComponentClassInfo i = Info<C>("TVexoraVideoView", true);
    AddImageViewProps(i.Properties);
    auto& p = i.Properties;
    p.push_back(Prop("ShowVideo", pkBoolean, &C::ShowVideo, &C::SetShowVideo, false));
    p.push_back(Ranged(Prop("VideoSource", pkInteger, &C::VideoSource, &C::SetVideoSource, int64_t{0}), 0, 255));
    p.push_back(Prop("DisplayMode", pkEnum, &C::DisplayMode, &C::SetDisplayMode, int64_t{dmPreview},
                     {"dmPreview", "dmOverlay"}));
    p.push_back(Ranged(Prop("PreviewRate", pkInteger, &C::PreviewRate, &C::SetPreviewRate, int64_t{60}), 0, 60000));
    p.push_back(Prop("FitFreeze", pkBoolean, &C::FitFreeze, &C::SetFitFreeze, true));
    AddImageViewEvents(i.Events);
    // The two frame events go through setters, while OnJob is a field that Bind assigns directly.
    i.Events.push_back(SetterEvent("OnVideoFrame", &C::SetOnVideoFrame));
    i.Events.push_back(SetterEvent("OnVideoFrameRaw", &C::SetOnVideoFrameRaw));
    i.Events.push_back(FieldEvent("OnJob", &C::OnJob));
    return i;
  }();
  return &info;
}

TComponentClass VexoraIOClass() {
  static const TComponentClassInfo info = [] {
    using C = TVexoraIO;
    TComponentClassInfo i = Info<C>("TVexoraIO", false);
    auto& p = i.Properties;
    p.push_back(RefProp("AttachedVexora", &C::AttachedVexora, &C::SetAttachedVexora));
    p.push_back(Prop("Background", pkColor, &C::Background, &C::SetBackground, int64_t{clBlack}));
    p.push_back(Prop("MsgLanguage", pkEnum, &C::MsgLanguage, &C::SetMsgLanguage, int64_t{msSystem}, kLanguageNames));
    p.push_back(Prop("PreviewsParams", pkSet, &C::PreviewsParams, &C::SetPreviewsParams, int64_t{0},
                     {"ioppDefaultLockPreview"}));
    p.push_back(Prop("StreamHeaders", pkBoolean, &C::StreamHeaders, &C::SetStreamHeaders, false));
    i.Events.push_back(FieldEvent("OnProgress", &C::OnProgress));
    i.Events.push_back(FieldEvent("OnIOPreview", &C::OnIOPreview));
    return i;
  }();
  return &info;
}

TComponentClass VexoraMIOClass() {
  static const TComponentClassInfo info = [] {
    using C = TVexoraMIO;
    TComponentClassInfo i = Info<C>("TVexoraMIO", false);
    auto& p = i.Properties;
    p.push_back(RefProp("AttachedMView", &C::AttachedMView, &C::SetAttachedMView));
    p.push_back(Prop("MsgLanguage", pkEnum, &C::MsgLanguage, &C::SetMsgLanguage, int64_t{msSystem}, kLanguageNames));
    p.push_back(Prop("PreviewsParams", pkSet, &C::PreviewsParams, &C::SetPreviewsParams, int64_t{0},
                     {"ioppDefaultLockPreview"}));
    i.Events.push_back(FieldEvent("OnProgress", &C::OnProgress));
    return i;
  }();
  return &info;
}

TComponentClass HistogramBoxClass() {
  static const TComponentClassInfo info = [] {
    using C = THistogramBox;
    TComponentClassInfo i = Info<C>("THistogramBox", true);
    AddControlProps(i.Properties);
    auto& p = i.Properties;
    p.push_back(RefProp("AttachedVexoraProc", &C::AttachedVexoraProc, &C::SetAttachedVexoraProc));
    p.push_back(Prop("Background", pkColor, &C::Background, &C::SetBackground, int64_t{clWhite}));
    // HK turns an enumerator into its bit, so the default mask has only hkGray set. The braces
    // around the mask make the compiler reject a narrowing conversion.
    p.push_back(Prop("HistogramKind", pkSet, &C::HistogramKind, &C::SetHistogramKind, int64_t{HK(hkGray)},
                     {"hkRed", "hkGreen", "hkBlue", "hkGray"}));
    p.push_back(Prop("Labels", pkSet, &C::Labels, &C::SetLabels, int64_t{HL(hlVertical) | HL(hlHorizontal)},
                     {"hlVertical", "hlHorizontal"}));
    p.push_back(Prop("CompBar", pkBoolean, &C::CompBar, &C::SetCompBar, true));
    p.push_back(Prop("HistogramStyle", pkEnum, &C::HistogramStyle, &C::SetHistogramStyle, int64_t{hsBars},
                     {"hsBars", "hsLines"}));
    AddControlEvents(i.Events);
    return i;
  }();
  return &info;
}

TComponentClass RulerBoxClass() {
  static const TComponentClassInfo info = [] {
    using C = TRulerBox;
    // The defaults repeat the initial values of TRulerBox's fields, such as 10 for FFrequency and
    // 40 for FLabelFreq. They have to change together, or the default noted here would no longer
    // be the state of a new ruler. The settings of single grips are not published: Prop takes a
    // getter without arguments, and theirs need an index.
    TComponentClassInfo i = Info<C>("TRulerBox", true);
    AddControlProps(i.Properties);
    auto& p = i.Properties;
    p.push_back(Prop("ViewPos", pkFloat, &C::ViewPos, &C::SetViewPos, 0.0));
    // SetDotPerUnit ignores values that are not positive and finite, and FitInView can replace the
    // scale, so reading back can give another number than was written.
    p.push_back(Prop("DotPerUnit", pkFloat, &C::DotPerUnit, &C::SetDotPerUnit, 1.0));
    p.push_back(Prop("Frequency", pkFloat, &C::Frequency, &C::SetFrequency, 10.0));
    p.push_back(Prop("LabelFreq", pkFloat, &C::LabelFreq, &C::SetLabelFreq, 40.0));
    // Writing either limit also overwrites the minimum or maximum of every grip.
    p.push_back(Prop("ViewMin", pkFloat, &C::ViewMin, &C::SetViewMin, 0.0));
    p.push_back(Prop("ViewMax", pkFloat, &C::ViewMax, &C::SetViewMax, 0.0));
    p.push_back(Prop("FitInView", pkBoolean, &C::FitInView, &C::SetFitInView, false));
    p.push_back(Prop("Ruler", pkBoolean, &C::Ruler, &C::SetRuler, true));
    p.push_back(Prop("RulerColor", pkColor, &C::RulerColor, &C::SetRulerColor, int64_t{clBtnFace}));
    p.push_back(Prop("RulerDir", pkEnum, &C::RulerDir, &C::SetRulerDir, int64_t{rdHorizontal},
                     {"rdHorizontal", "rdVertical"}));
    p.push_back(Prop("GripsDir", pkEnum, &C::GripsDir, &C::SetGripsDir, int64_t{gdUp}, {"gdUp", "gdDown"}));
    // The upper bound repeats kMaxGripBaseDim, to which the setter clamps.
    p.push_back(Ranged(Prop("GripBaseDim", pkInteger, &C::GripBaseDim, &C::SetGripBaseDim, int64_t{12}), 0,
                       4096));
    // The bound of 256 is noted only here; SetGripsCount itself just raises negative counts to 0.
    p.push_back(Ranged(Prop("GripsCount", pkInteger, &C::GripsCount, &C::SetGripsCount, int64_t{1}), 0, 256));
    p.push_back(Prop("HexLabels", pkBoolean, &C::HexLabels, &C::SetHexLabels, false));
    p.push_back(Prop("Background", pkColor, &C::Background, &C::SetBackground, int64_t{clBtnFace}));
    AddControlEvents(i.Events);
    i.Events.push_back(FieldEvent("OnRulerPosChange", &C::OnRulerPosChange));
    i.Events.push_back(FieldEvent("OnRulerGripClick", &C::OnRulerGripClick));
    i.Events.push_back(FieldEvent("OnRulerGripDblClick", &C::OnRulerGripDblClick));
    i.Events.push_back(FieldEvent("OnRulerClick", &C::OnRulerClick));
    return i;
  }();
  return &info;
}

TComponentClass VXGradientBarClass() {
  static const TComponentClassInfo info = [] {
    using C = TVXGradientBar;
    TComponentClassInfo i = Info<C>("TVXGradientBar", true);
    AddControlProps(i.Properties);
    auto& p = i.Properties;
    // Black and white equal the initial 0 and 0xFFFFFF of the class. The picked entry, ColorIndex,
    // is not published.
    p.push_back(Prop("BeginColor", pkColor, &C::BeginColor, &C::SetBeginColor, int64_t{clBlack}));
    p.push_back(Prop("EndColor", pkColor, &C::EndColor, &C::SetEndColor, int64_t{clWhite}));
    p.push_back(Prop("Direction", pkEnum, &C::Direction, &C::SetDirection, int64_t{gdVertical},
                     {"gdHorizontal", "gdVertical"}));
    // A set with one member: migDragGrip is bit 0, so the default is 1, and 0 turns picking with
    // the mouse off.
    p.push_back(Prop("MouseInteract", pkSet, &C::MouseInteract, &C::SetMouseInteract, int64_t{MIG(migDragGrip)}, {"migDragGrip"}));
    AddControlEvents(i.Events);
    i.Events.push_back(FieldEvent("OnChange", &C::OnChange));
    return i;
  }();
  return &info;
}

TComponentClass HSVBoxClass() {
  static const TComponentClassInfo info = [] {
    using C = THSVBox;
    TComponentClassInfo i = Info<C>("THSVBox", true);
    AddControlProps(i.Properties);
    auto& p = i.Properties;
    // The bounds match the ranges the setters clamp to. Each of these setters recomputes the
    // colour, so the three are enough to restore a hue, saturation and value; Red, Green, Blue and
    // Color are not published.
    p.push_back(Ranged(Prop("Hue", pkInteger, &C::Hue, &C::SetHue, int64_t{0}), 0, 359));
    p.push_back(Ranged(Prop("Sat", pkInteger, &C::Sat, &C::SetSat, int64_t{0}), 0, 99));
    p.push_back(Ranged(Prop("Val", pkInteger, &C::Val, &C::SetVal, int64_t{0}), 0, 99));
    p.push_back(Prop("Background", pkColor, &C::Background, &C::SetBackground, int64_t{clBtnFace}));
    AddControlEvents(i.Events);
    // Writing the properties above does not raise this event; it reports changes made with the
    // mouse.
    i.Events.push_back(FieldEvent("OnChange", &C::OnChange));
    return i;
  }();
  return &info;
}

namespace {
const std::vector<std::string> kFileOptionNames = {"ofOverwritePrompt", "ofHideReadOnly",  "ofAllowMultiSelect",
                                                   "ofPathMustExist",   "ofFileMustExist", "ofForceShowHidden",
                                                   "ofNoChangeDir",     "ofReadOnly",      "ofExtensionDifferent"};

// Serves the open and the save dialog, which differ only in DefaultOptions here. The closures cast
// to TOpenVexoraDialog or TVXCommonDialog, so a dialog class that uses this list must derive from
// TOpenVexoraDialog.
void AddFileDialogProps(std::vector<TPropInfo>& p, TFileOptions DefaultOptions) {
  using C = TOpenVexoraDialog;
  p.push_back(Prop("Ctl3D", pkBoolean, &TVXCommonDialog::Ctl3D, &TVXCommonDialog::SetCtl3D, true));
  p.push_back(Prop("HelpContext", pkInteger, &TVXCommonDialog::HelpContext, &TVXCommonDialog::SetHelpContext,
                   int64_t{0}));
  p.push_back(Prop("MsgLanguage", pkEnum, &TVXCommonDialog::MsgLanguage, &TVXCommonDialog::SetMsgLanguage,
                   int64_t{msSystem}, kLanguageNames));
  p.push_back(Prop("DefaultExt", pkString, &C::DefaultExt, &C::SetDefaultExt, std::string()));
  p.push_back(Prop("FileName", pkString, &C::FileName, &C::SetFileName, std::string()));
  // Each dialog starts with its own list of the formats; always stored.
  p.push_back(Prop("Filter", pkString, &C::Filter, &C::SetFilter, std::nullopt));
  p.push_back(Prop("FilterIndex", pkInteger, &C::FilterIndex, &C::SetFilterIndex, int64_t{1}));
  p.push_back(Prop("InitialDir", pkString, &C::InitialDir, &C::SetInitialDir, std::string()));
  // The of… constants are combined as ready masks, unlike the sd… and vxso… enumerators, which are
  // bit numbers and are shifted first.
  p.push_back(Prop("Options", pkSet, &C::Options, &C::SetOptions, int64_t{DefaultOptions}, kFileOptionNames));
  p.push_back(Prop("Title", pkString, &C::Title, &C::SetTitle, std::string()));
  p.push_back(Prop("AutoSetFilter", pkBoolean, &C::AutoSetFilter, &C::SetAutoSetFilter, true));
  p.push_back(Prop("AlwaysAnimate", pkBoolean, &C::AlwaysAnimate, &C::SetAlwaysAnimate, false));
}

void AddFileDialogEvents(std::vector<TEventInfo>& e) {
  using C = TOpenVexoraDialog;
  e.push_back(FieldEvent("OnClose", &TVXCommonDialog::OnClose));
  e.push_back(FieldEvent("OnShow", &TVXCommonDialog::OnShow));
  e.push_back(FieldEvent("OnCanClose", &C::OnCanClose));
  e.push_back(FieldEvent("OnFolderChange", &C::OnFolderChange));
  e.push_back(FieldEvent("OnSelectionChange", &C::OnSelectionChange));
  e.push_back(FieldEvent("OnTypeChange", &C::OnTypeChange));
}
}  // namespace

TComponentClass OpenVexoraDialogClass() {
  static const TComponentClassInfo info = [] {
    TComponentClassInfo i = Info<TOpenVexoraDialog>("TOpenVexoraDialog", false);
    AddFileDialogProps(i.Properties, ofHideReadOnly);
    AddFileDialogEvents(i.Events);
    return i;
  }();
  return &info;
}

TComponentClass SaveVexoraDialogClass() {
  static const TComponentClassInfo info = [] {
    using C = TSaveVexoraDialog;
    TComponentClassInfo i = Info<C>("TSaveVexoraDialog", false);
    // Adds ofOverwritePrompt to the default of the open dialog, so a new save dialog is described
    // with both options on.
    AddFileDialogProps(i.Properties, ofHideReadOnly | ofOverwritePrompt);
    AddFileDialogEvents(i.Events);
    i.Properties.push_back(RefProp("AttachedVexoraIO", &C::AttachedVexoraIO, &C::SetAttachedVexoraIO));
    i.Properties.push_back(Prop("ExOptions", pkSet, &C::ExOptions, &C::SetExOptions,
                                int64_t{(1 << sdShowPreview) | (1 << sdShowAdvanced)},
                                {"sdShowPreview", "sdShowAdvanced"}));
    return i;
  }();
  return &info;
}

}  // namespace vx::design
