// Placeholder until the About dialog is built.
#include "LibQELGUI.h"

namespace LibQELGUI {

CAboutDlg::CAboutDlg(const std::string& name, const std::string& iconPath,
                     const std::string& version)
    : m_strName(name), m_strIconPath(iconPath), m_strVersion(version) {}
CAboutDlg::~CAboutDlg() = default;
int CAboutDlg::InitDialog() { return 0; }
void CAboutDlg::HideDialog() {}
int CAboutDlg::ShowDialog(GtkWidget*, int, int) { return 0; }

}  // namespace LibQELGUI
