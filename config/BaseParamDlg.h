#pragma once

#include <string>

#include "platform/ui/Dialog.h"

// The basic-information dialog: a camera's system and application firmware versions, read-only.
class CBaseParamDlg : public ui::Dialog {
  public:
    explicit CBaseParamDlg(ui::Dialog* parent);

    char m_szSysVersion[64] = {};
    char m_szAppVersion[64] = {};
    int m_nLanguage = 0;
    // Empty until the dialog opens, which shows the two texts above; lines set here before it opens
    // show in their place.
    std::string m_strSysVersion;
    std::string m_strAppVersion;

    // While the dialog is open: shows these two lines (window code page) in place of the versions.
    void ShowVersions(std::string sysVersion, std::string appVersion);

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};
