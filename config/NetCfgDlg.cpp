/*
 * Edits one camera's network settings. OnInitDialog loads the four address texts into IP controls
 * and greys them when DHCP is 1. It fills the port, user and password, and relabels the controls
 * in the chosen language. Each DHCP click re-reads the box and greys or enables the address
 * controls. OK builds a fresh record from every control and hands it with m_nRow to the owner,
 * then closes; Cancel only closes. The public members must be set before the dialog opens.
 */
#include "config/NetCfgDlg.h"

#include <cstdio>

#include "i18n/DialogTexts.h"
#include "i18n/MainTexts.h"
#include "platform/host/TextScan.h"
#include "platform/net/InetAddr.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

namespace {
// The order ip, mask, gateway, dns is shared with the texts in OnInitDialog and the record fields
// in OnOkButton: index i means the same address in all three.
constexpr int kAddressControls[] = {res::kIdcIpAddress, res::kIdcMask, res::kIdcGateway, res::kIdcDns};

// The texts of the dialog in the order they are set, each with its control (0: the title).
struct TextPlace {
    int id;
    i18n::NetCfgText text;
};
// A language in range overwrites every label listed here, and then the title.
constexpr TextPlace kTextPlaces[] = {
    {res::kIdcDhcp, i18n::NetCfgText::Dhcp},         {res::kIdcLabelIp, i18n::NetCfgText::IpAddr},
    {res::kIdcLabelMask, i18n::NetCfgText::Submask}, {res::kIdcLabelGateway, i18n::NetCfgText::Gateway},
    {res::kIdcLabelDns, i18n::NetCfgText::Dns},      {res::kIdcLabelPort, i18n::NetCfgText::HttpPort},
    {res::kIdcLabelUser, i18n::NetCfgText::User},    {res::kIdcLabelPassword, i18n::NetCfgText::Password},
    {res::kIdcNetOk, i18n::NetCfgText::Ok},          {res::kIdcNetCancel, i18n::NetCfgText::Cancel},
};
} // namespace

CNetCfgDlg::CNetCfgDlg(NetCfgOwner* owner, ui::Dialog* parent)
    : ui::Dialog(res::NetCfgTemplate(), parent), m_owner(owner) {
    OnClicked(res::kIdcNetOk, [this] { OnOkButton(); });
    OnClicked(res::kIdcNetCancel, [this] { OnCancelButton(); });
    OnClicked(res::kIdcDhcp, [this] { OnDhcpToggle(); });
}

void CNetCfgDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Check(res::kIdcDhcp, m_bDhcp);
    dx.Text(res::kIdcHttpPort, m_strPort);
    dx.Text(res::kIdcUser, m_strUser);
    dx.Text(res::kIdcPassword, m_strPassword);
}

bool CNetCfgDlg::OnInitDialog() {
    LimitText(res::kIdcUser, kMaxCredentialChars);
    LimitText(res::kIdcPassword, kMaxCredentialChars);
    ui::Dialog::OnInitDialog();
    const char* texts[] = {m_szIp, m_szMask, m_szGateway, m_szDns};
    for (int i = 0; i < 4; ++i)
        IpAddress(kAddressControls[i]).SetAddress(net::InetAddr(texts[i]));
    // Only the value 1 greys the addresses; any other value leaves them editable.
    if (m_bDhcp == 1)
        EnableAddressControls(false);
    UpdateData(false);
    if (m_nLanguage >= 0 && m_nLanguage < i18n::kLanguageCount) {
        for (const TextPlace& place : kTextPlaces)
            SetDlgItemText(place.id, i18n::NetCfgString(m_nLanguage, place.text));
        SetWindowText(i18n::NetCfgString(m_nLanguage, i18n::NetCfgText::Title));
    }
    return true;
}

void CNetCfgDlg::EnableAddressControls(bool enable) {
    for (int id : kAddressControls)
        EnableItem(id, enable);
}

void CNetCfgDlg::OnDhcpToggle() {
    // The box is read into m_bDhcp before the address controls are greyed or enabled from it.
    UpdateData(true);
    EnableAddressControls(m_bDhcp != 1);
}

void CNetCfgDlg::OnOkButton() {
    UpdateData(true);
    // The record starts zeroed, so every field this dialog does not edit reaches the owner as
    // zero.
    CameraInfo record = ZeroCameraInfo();
    char* fields[] = {record.szIp, record.szMask, record.szGateway, record.szDns};
    for (int i = 0; i < 4; ++i) {
        const std::array<int, 4> f = IpAddress(kAddressControls[i]).GetFields();
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", f[0], f[1], f[2], f[3]);
        SetFieldText(fields[i], sizeof record.szIp, text);
    }
    // The edits hold at most 31 characters; cutting here as well keeps a NUL in the field whatever
    // reached the member.
    SetFieldText(record.szUser, m_strUser);
    SetFieldText(record.szPassword, m_strPassword);
    // Only the low 16 bits are kept: typing 70000 (0x11170) gives port 4464 (0x1170).
    SetHttpPort(record, static_cast<std::uint16_t>(host::ScanIntLowBits(m_strPort) & 0xFFFFU));
    record.bDhcp = static_cast<std::uint8_t>(m_bDhcp);
    // The row index lets the owner tell which camera the record is for.
    m_owner->ApplyNetworkSettings(record, m_nRow);
    PostClose();
}

void CNetCfgDlg::OnCancelButton() {
    PostClose();
}
