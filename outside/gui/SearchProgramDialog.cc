// Placeholder until the dialog is built.
#include "LibQELGUI.h"

namespace LibQELGUI {

struct CSearchProgramForWardkit::Impl {};

CSearchProgramForWardkit::CSearchProgramForWardkit() : m_pImpl(new Impl) {}
CSearchProgramForWardkit::~CSearchProgramForWardkit() { delete m_pImpl; }
int CSearchProgramForWardkit::InitDialog() { return 0; }
void CSearchProgramForWardkit::HideDialog() {}
int CSearchProgramForWardkit::ShowDialog(GtkWidget*, int, int) { return 0; }

}  // namespace LibQELGUI
