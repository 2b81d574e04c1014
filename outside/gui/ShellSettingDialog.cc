// Placeholder until the dialog is built.
#include "LibQELGUI.h"

namespace LibQELGUI {

struct CShellSettingForWardkit::Impl {};

CShellSettingForWardkit::CShellSettingForWardkit(IPCAPI::IPCAPIBase*) : m_pImpl(new Impl) {}
CShellSettingForWardkit::~CShellSettingForWardkit() { delete m_pImpl; }
int CShellSettingForWardkit::InitDialog() { return 0; }
void CShellSettingForWardkit::HideDialog() {}
int CShellSettingForWardkit::ShowDialog(GtkWidget*, int, int) { return 0; }

}  // namespace LibQELGUI
