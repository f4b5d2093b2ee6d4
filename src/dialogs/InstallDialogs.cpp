/*
 * Binds the modal dialogs to function hooks: each adapter builds a form on the stack, feeds it
 * from the request, and returns true only when the user confirmed.
 */
#include <vexora/dialogs/InstallDialogs.h>

#include <vexora/dialogs/IOPreviews.h>
#include <vexora/dialogs/ProcPreviews.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/proc/VexoraProc.h>

namespace vx {

namespace {

bool IOPreviewsForm(TVexoraIO* Sender, TPreviewParams Pages) {
  TfIOPreviews f;
  // The record must be linked before SetPreviewParams, which looks up the page for its FileType
  // when ppAUTO is asked for.
  f.SetParams(&Sender->IOParams());
  if (!f.SetPreviewParams(Pages)) return false;
  f.SetSource(Sender->Bitmap());
  f.SetLanguage(Sender->MsgLanguage());
  f.SetLockDefault((Sender->PreviewsParams() & (1u << ioppDefaultLockPreview)) != 0);
  // The handler runs once everything is set and before Execute, so its changes to the form apply
  // to this run.
  if (Sender->OnIOPreview) Sender->OnIOPreview(Sender, &f);
  return f.Execute();
}

bool MIOPreviewsForm(TVXMIOPreviewRequest& R) {
  TfIOPreviews f;
  f.SetParams(R.Params);
  if (!f.SetPreviewParams(R.Options)) return false;
  f.SetSource(R.Bitmap);
  f.SetLanguage(R.Language);
  f.SetLockDefault((R.PreviewsParams & (1u << ioppDefaultLockPreview)) != 0);
  return f.Execute();
}

bool ProcPreviewsForm(TVexoraProc* Sender, TPreviewEffects Effects) { return TfPreviews::Run(Sender, Effects); }

}  // namespace

void VXInstallDialogs() {
  vxgIOPreviewsHook = IOPreviewsForm;
  vxgMIOPreviewsHook = MIOPreviewsForm;
  vxgProcPreviewsHook = ProcPreviewsForm;
}

}  // namespace vx
