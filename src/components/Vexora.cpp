#include <vexora/components/Vexora.h>

namespace vx {

TVexora::TVexora(TComponent* AOwner) : TVexoraView(AOwner) {
  FProc = new TVexoraProc(this);
  FProc->SetAttachedVexora(this);
  FProc->SetAutoUndo(true);
  FIO = new TVexoraIO(this);
  FIO->SetAttachedVexora(this);
}

TVexora::~TVexora() {
  // Processing first, then I/O, while the view still stands.
  delete FProc;
  FProc = nullptr;
  delete FIO;
  FIO = nullptr;
}

void TVexora::SetOnProgress(TProgressEvent e) {
  FProc->OnProgress = e;
  FIO->OnProgress = e;
}

void TVexora::SetMsgLanguage(TMsgLanguage l) {
  FProc->SetMsgLanguage(l);
  FIO->SetMsgLanguage(l);
}

void TVexora::SetPreviewFont(TFont* Font) {
  FIO->SetPreviewFont(Font);
  FProc->SetPreviewFont(Font);
}

void TVexora::PointPasteFromClip(int X, int Y) {
  // The processing component attached to a view already takes client
  // coordinates and converts them once; converting here too would halve
  // the point twice at a 200% zoom.
  FProc->PointPasteFromClip(X, Y);
}

void TVexora::Assign(TPersistent* Source) {
  AssignIOParams(Source);
  TVexoraView::Assign(Source);
}

void TVexora::AssignIOParams(TPersistent* Source) {
  if (auto* v = dynamic_cast<TVexora*>(Source))
    FIO->AssignParams(v->FIO);
  else if (auto* io = dynamic_cast<TVexoraIO*>(Source))
    FIO->AssignParams(io);
}

}  // namespace vx
