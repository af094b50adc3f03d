/*
 * Shows a camera's two firmware versions read-only. OnInitDialog fills the bound strings from the
 * record's char fields unless lines were given earlier, then sends them to the controls. It
 * relabels the controls in the chosen language. ShowVersions replaces both lines while the dialog
 * is open. OK only closes.
 */
#include "config/BaseParamDlg.h"

#include <utility>

#include "i18n/DialogTexts.h"
#include "i18n/MainTexts.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

CBaseParamDlg::CBaseParamDlg(ui::Dialog* parent) : ui::Dialog(res::BaseParamTemplate(), parent) {
    OnClicked(res::kIdcBaseOk, [this] { PostClose(); });
}

void CBaseParamDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(res::kIdcSysVersion, m_strSysVersion);
    dx.Text(res::kIdcAppVersion, m_strAppVersion);
}

void CBaseParamDlg::ShowVersions(std::string sysVersion, std::string appVersion) {
    m_strSysVersion = std::move(sysVersion);
    m_strAppVersion = std::move(appVersion);
    // false sends the members to the controls through DoDataExchange.
    UpdateData(false);
}

bool CBaseParamDlg::OnInitDialog() {
    // The base initialisation runs first, so the controls exist before any text is sent to them.
    ui::Dialog::OnInitDialog();
    // Lines given before the dialog opened (an ONVIF camera's) stay; else the record's versions show.
    if (m_strSysVersion.empty() && m_strAppVersion.empty()) {
        m_strSysVersion = m_szSysVersion;
        m_strAppVersion = m_szAppVersion;
    }
    UpdateData(false);
    // A language outside 0..kLanguageCount-1 leaves the template's own labels in place.
    if (m_nLanguage >= 0 && m_nLanguage < i18n::kLanguageCount) {
        SetDlgItemText(res::kIdcSysVersionLabel,
                       i18n::BaseParamString(m_nLanguage, i18n::BaseParamText::SysVersion));
        SetDlgItemText(res::kIdcAppVersionLabel,
                       i18n::BaseParamString(m_nLanguage, i18n::BaseParamText::AppVersion));
        SetDlgItemText(res::kIdcBaseOk, i18n::BaseParamString(m_nLanguage, i18n::BaseParamText::Ok));
        SetWindowText(i18n::BaseParamString(m_nLanguage, i18n::BaseParamText::Title));
    }
    return true;
}
