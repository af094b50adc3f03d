/*
 * The camera list window: the constructor binds each control and menu command to a handler, and
 * OnInitDialog builds the list, the three searchers and the first search. Replies arrive on
 * receiver threads through the static callbacks, which take the dialog as context and submit
 * decoded records to the CameraList; it shows the rows on the UI thread. Every later search goes
 * through SearchAgain, which cancels the running bursts, sends a changed record, clears the list
 * and starts again. Close, Escape and destruction all cancel the bursts before releasing the
 * searchers, and Basic Information reads an ONVIF camera's device service off the UI thread.
 */
#include "app/TavlinDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "app/AboutDlg.h"
#include "app/OnvifBasicInfo.h"
#include "cameras/CameraRules.h"
#include "config/ApplySettings.h"
#include "config/BaseParamDlg.h"
#include "config/IpMatch.h"
#include "config/NetCfgDlg.h"
#include "i18n/LanguageSetting.h"
#include "i18n/OnvifTexts.h"
#include "i18n/ReplyPathWarning.h"
#include "platform/host/SettingsPath.h"
#include "platform/host/Shell.h"
#include "platform/host/ShownText.h"
#include "platform/net/InetAddr.h"
#include "platform/net/IpAddrTable.h"
#include "platform/ui/Application.h"
#include "recvhelper/PacketSockets.h"
#include "res/ContextMenu.h"
#include "res/ResourceIds.h"
#include "res/Strings.h"
#include "res/Templates.h"
#include "search/DhCodec.h"
#include "search/DhSearcher.h"
#include "search/MoiCodec.h"
#include "search/MoiSearcher.h"
#include "search/OnvifSearcher.h"

namespace {

// Resolved against m_exeDir in OnInitDialog: the language is read from the read path, and later
// changes are stored to the write path.
constexpr const char* kSettingsFile = "sys.ini";
// Caption of the dropped-replies warning box.
constexpr const char* kWarningCaption = "Tavlin";
// Initial text of m_strLanguageLabel, which DoDataExchange ties to the language label control.
constexpr const char* kLanguageLabelTemplateText = "\xD3\xEF\xD1\xD4"; // "语言"
// OnDhSearchReply lists a datagram only when the low 16 bits of its code equal this value; any
// other code returns 0 without a row.
constexpr std::uint16_t kDhSearchReply = 0x0801;

// width is passed to InsertColumn as is; textSlot indexes m_szTexts, so headers follow the loaded
// language.
struct ColumnSpec {
    int width;
    int textSlot;
};
// Column 0 model, 1 name, 2 address, 3 P2P identifier.
constexpr ColumnSpec kColumns[] = {
    {60, i18n::kSlotColumnModel},
    {120, i18n::kSlotColumnName},
    {200, i18n::kSlotColumnAddress},
    {200, i18n::kSlotColumnP2pId},
};

struct MenuSpec {
    int command;
    int textSlot;
};
// The index of each entry is its menu position in ModifyItem, so this order must match the context
// menu; positions 0 and 1 are the two commands that need a selected row.
constexpr MenuSpec kMenuItems[] = {
    {res::kIdmBasicInfo, i18n::kSlotMenuBasicInfo}, {res::kIdmNetworkSetting, i18n::kSlotMenuNetworkSetting},
    {res::kIdmRefresh, i18n::kSlotMenuRefresh},     {res::kIdmClearArp, i18n::kSlotMenuClearArp},
    {res::kIdmAbout, i18n::kSlotMenuAbout},
};

} // namespace

CTavlinDlg::CTavlinDlg(std::string exeDir)
    : ui::Dialog(res::MainTemplate(), nullptr), m_exeDir(std::move(exeDir)),
      m_strLanguageLabel(kLanguageLabelTemplateText) {
    // An empty directory means the host is asked for the executable's directory.
    if (m_exeDir.empty())
        m_exeDir = host::ExecutableDirectory();
    // The Refresh button and the Refresh menu command share OnRefresh.
    OnClicked(res::kIdcRefresh, [this] { OnRefresh(); });
    OnDblClk(res::kIdcCameraList, [this] { OnDblClkCameraList(); });
    OnRClick(res::kIdcCameraList, [this] { OnRClickCameraList(); });
    OnCommand(res::kIdmBasicInfo, [this] { OnBasicInfo(); });
    OnCommand(res::kIdmNetworkSetting, [this] { OnNetworkSetting(); });
    OnCommand(res::kIdmRefresh, [this] { OnRefresh(); });
    OnCommand(res::kIdmClearArp, [this] { OnClearArpBuffer(); });
    OnCommand(res::kIdmAbout, [this] { OnAbout(); });
    OnSelChange(res::kIdcLanguageCombo, [this] { OnLanguageChange(); });
    OnClicked(res::kIdcIpMatch, [this] { OnIpMatch(); });
}

CTavlinDlg::~CTavlinDlg() {
    // Whatever way the window ended, no receiver may run once the list is gone.
    StopSearchers();
    // The list exists only once OnInitDialog has run, so a window destroyed before that skips the
    // clear.
    if (m_cameraList)
        m_cameraList->Clear();
}

void CTavlinDlg::DoDataExchange(ui::DataExchange& dx) {
    // UpdateData(true) pulls the combo's selection into m_nLanguage through this binding.
    dx.ComboIndex(res::kIdcLanguageCombo, m_nLanguage);
    dx.Text(res::kIdcLanguageLabel, m_strLanguageLabel);
}

// The order matters: texts are loaded before the columns take their headers, and the camera list
// exists before any searcher starts, because the reply callbacks dereference m_cameraList without
// a check.
bool CTavlinDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();

    const std::string aboutText = res::LoadString(res::kIdsAboutBox);
    // The About item is added only when the window has a system menu and the string resource is
    // not empty.
    if (HasSystemMenu() && !aboutText.empty()) {
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(res::kIdmAboutBox, aboutText);
    }
    // The same icon is set as both the large and the small icon.
    SetIcon(res::kIdrMainFrame, true);
    SetIcon(res::kIdrMainFrame, false);

    const host::SettingsFiles settings = host::ResolveSettingsFiles(m_exeDir, kSettingsFile);
    m_settingsPath = settings.write;
    m_nLanguage = i18n::ReadLanguageIndex(settings.read);
    LoadTexts(m_nLanguage);

    ui::ListView list = List(res::kIdcCameraList);
    std::uint32_t style = list.GetStyle();
    // Clears every view bit and label editing before choosing the report view, so only one view
    // style remains set.
    style &= ~(ui::ListView::kViewMask | ui::ListView::kEditLabels);
    style |= ui::ListView::kReport | ui::ListView::kShowSelAlways | ui::ListView::kNoLabelWrap;
    list.SetStyle(style);
    list.SetExtendedStyle(ui::ListView::kFullRowSelect, ui::ListView::kFullRowSelect);
    // Exactly four columns, one per kColumns entry.
    for (int i = 0; i < 4; ++i)
        list.InsertColumn(i, m_szTexts[kColumns[i].textSlot], kColumns[i].width);

    ui::ComboBox combo = Combo(res::kIdcLanguageCombo);
    for (int i = 0; i < i18n::kLanguageCount; ++i)
        combo.AddString(i18n::LanguageName(i));
    // LoadTexts leaves every text empty when this index is out of range.
    combo.SetCurSel(m_nLanguage);

    SetControlTexts();

    // The subnet-mismatch text is looked up on each call, so a later language change is picked up;
    // the third hook stays empty.
    m_cameraList = std::make_unique<CameraList>(
        list, CameraList::Hooks{[this](std::function<void()> fn) { PostToUiThread(std::move(fn)); },
                                [this] { return std::string(m_szTexts[i18n::kSlotSubnetMismatch]); },
                                {}});

    // Each searcher gets a static callback, this dialog as context, and the opener current at this
    // moment, so SetPacketSocketOpener takes effect only before initialisation.
    m_pDhSearcher = std::make_unique<CDhSearcher>();
    m_pDhSearcher->m_callback = &CTavlinDlg::OnDhSearchReply;
    m_pDhSearcher->m_context = this;
    m_pDhSearcher->m_packetSocketOpener = s_packetSocketOpener;
    m_pDhSearcher->Init();

    m_pMoiSearcher = std::make_unique<CMoiSearcher>();
    m_pMoiSearcher->m_callback = &CTavlinDlg::OnMoiSearchReply;
    m_pMoiSearcher->m_context = this;
    m_pMoiSearcher->m_packetSocketOpener = s_packetSocketOpener;
    m_pMoiSearcher->Init();

    m_pOnvifSearcher = std::make_unique<COnvifSearcher>();
    m_pOnvifSearcher->m_onvifCallback = &CTavlinDlg::OnOnvifSearchReply;
    m_pOnvifSearcher->m_context = this;
    m_pOnvifSearcher->m_packetSocketOpener = s_packetSocketOpener;
    m_pOnvifSearcher->Init();
    // Only the ONVIF searcher is told to Listen.
    m_pOnvifSearcher->Listen();

    // The bursts, DH first, go out on the sender's thread: the UI thread lists replies meanwhile.
    m_bursts.StartSearch({m_pDhSearcher.get(), m_pMoiSearcher.get(), m_pOnvifSearcher.get()});
    WarnAboutDroppedReplies();
    return true;
}

// By default the packet path goes through the receive helper at its default path.
CTavlinDlg::PacketSocketOpener CTavlinDlg::s_packetSocketOpener =
    [](const std::vector<recvhelper::PacketSocketRequest>& requests) {
        return recvhelper::OpenPacketSources(requests, recvhelper::DefaultHelperPath());
    };

// By default Basic Information reads without credentials.
DeviceInfoFetch::Source CTavlinDlg::s_deviceInfoSource = &DeviceInfoFetch::ReadWithoutLogin;

DeviceInfoFetch::Source CTavlinDlg::SetDeviceInfoSource(DeviceInfoFetch::Source source) {
    // The swap hands back the previous source; Start copies the source it is given, so reads
    // already running keep the old one.
    std::swap(source, s_deviceInfoSource);
    return source;
}

CTavlinDlg::PacketSocketOpener CTavlinDlg::SetPacketSocketOpener(PacketSocketOpener opener) {
    std::swap(opener, s_packetSocketOpener);
    return opener;
}

void CTavlinDlg::WarnAboutDroppedReplies() {
    // Both searchers take their slots from the same interface table; the DH searcher's names them.
    const CDhSearcher& searcher = *m_pDhSearcher;
    ReplyPathFacts facts;
    // At most kMaxSlots slots are looked at, even when the searcher has more addresses.
    const std::size_t slots = std::min<std::size_t>(searcher.m_addresses.size(), kMaxSlots);
    // With no address table, no interface is named; a row index past the table's end is skipped.
    for (std::size_t slot = 0; slot < slots && searcher.m_addrTable; ++slot) {
        const std::uint32_t row = searcher.m_rowIndex[slot];
        if (row >= searcher.m_addrTable->table.size())
            continue;
        // Empty names and names already collected are left out, so each interface appears once.
        const std::string name = net::InterfaceName(searcher.m_addrTable->table[row].dwIndex);
        if (!name.empty() &&
            std::find(facts.interfaces.begin(), facts.interfaces.end(), name) == facts.interfaces.end())
            facts.interfaces.push_back(name);
    }
    // Packet sockets count only when both the DH and the MOI searcher receive beside the filters.
    facts.packetSockets =
        m_pDhSearcher->ReceivesBesideTheFilters() && m_pMoiSearcher->ReceivesBesideTheFilters();
    facts.helperPath = recvhelper::DefaultHelperPath();
    // nullopt means nothing to warn about, and no box is posted.
    std::optional<std::string> text = ReplyPathWarning(m_nLanguage, facts);
    if (!text)
        return;
    // Posted: it shows once the window is up, once per start (initialisation runs once).
    PostToUiThread([this, message = std::move(*text)] { ui::MessageBox(this, message, kWarningCaption); });
}

void CTavlinDlg::OnSysCommand(unsigned command) {
    // The low four bits are masked off before comparing, so, for example, kIdmAboutBox | 0x3 still
    // opens the About box.
    if ((command & 0xFFF0) == res::kIdmAboutBox) {
        CAboutDlg about(this);
        about.DoModal();
        return;
    }
    ui::Dialog::OnSysCommand(command);
}

void CTavlinDlg::StopSearchers() {
    // The bursts send through the searchers' sockets: they end first.
    m_bursts.Cancel();
    // After the reset the getters return null, which SendToCamera and OnIpMatch check before
    // sending.
    m_pDhSearcher.reset();
    m_pMoiSearcher.reset();
    m_pOnvifSearcher.reset();
}

void CTavlinDlg::OnClose() {
    // Same order as Escape and destruction: searchers first, then the rows.
    StopSearchers();
    ClearCameraList();
    ui::Dialog::OnClose();
}

void CTavlinDlg::OnCancel() {
    // Escape ends the window without the close sequence; the searchers still stop first, and the
    // rows' records are freed.
    StopSearchers();
    ClearCameraList();
    ui::Dialog::OnCancel();
}

int CTavlinDlg::OnDhSearchReply(std::uint32_t code, std::int32_t length, const std::uint8_t* payload,
                                void* context, std::int32_t slot) {
    if ((code & 0xFFFF) != kDhSearchReply)
        return 0;
    // A negative length becomes an empty span: length -5 gives received 0.
    const auto received = static_cast<std::size_t>(std::max(length, std::int32_t{0}));
    static_cast<CTavlinDlg*>(context)->AddCamera(DecodeDhSearchReply(std::span(payload, received)), slot,
                                                 CameraProtocol::Dh);
    return 0;
}

int CTavlinDlg::OnMoiSearchReply(std::uint32_t, std::int32_t, const std::uint8_t* payload, void* context,
                                 std::int32_t slot) {
    // The MOI handler ignores code and length and decodes the payload as it comes.
    static_cast<CTavlinDlg*>(context)->AddCamera(DecodeMoiSearchReply(payload), slot, CameraProtocol::Moi);
    return 0;
}

void CTavlinDlg::OnOnvifSearchReply(const OnvifCamera& camera, void* context, int slot) {
    auto* dlg = static_cast<CTavlinDlg*>(context);
    // Runs on a receiver thread: the address is recorded as answered before the row is submitted
    // with its discovery facts.
    dlg->m_handedOut.Answered(FieldText(camera.info.szIp));
    dlg->m_cameraList->Submit(camera.info, slot, CameraProtocol::Onvif, camera.facts);
}

void CTavlinDlg::AddCamera(const CameraInfo& info, int slot, CameraProtocol protocol) {
    // Shared by the DH and MOI callbacks, so this too runs on receiver threads.
    m_handedOut.Answered(FieldText(info.szIp));
    m_cameraList->Submit(info, slot, protocol);
}

void CTavlinDlg::ClearCameraList() {
    if (m_cameraList)
        m_cameraList->Clear();
}

// A new search first ends what is left of the last one's bursts: no datagram of the old bursts
// leaves once the new search has begun, nor after the changed camera's set request.
void CTavlinDlg::SearchAgain(const CameraItem* changed) {
    m_bursts.Cancel();
    // The changed item lives in the list, so it must be sent before ClearCameraList frees the
    // rows.
    if (changed != nullptr)
        SendToCamera(*changed);
    ClearCameraList();
    m_bursts.StartSearch({m_pDhSearcher.get(), m_pMoiSearcher.get(), m_pOnvifSearcher.get()});
}

void CTavlinDlg::LoadTexts(int language) {
    // Zeroed first, so an out-of-range language leaves every slot an empty string.
    std::memset(m_szTexts, 0, sizeof m_szTexts);
    if (language < 0 || language >= i18n::kLanguageCount)
        return;
    // snprintf cuts each text to kTextSlotSize - 1 bytes and always ends it with a terminator.
    for (int slot = 0; slot < i18n::kTextSlots; ++slot)
        std::snprintf(m_szTexts[slot], i18n::kTextSlotSize, "%s", i18n::MainText(language, slot));
}

// The language label, the two buttons and the title, from the text table.
void CTavlinDlg::SetControlTexts() {
    SetDlgItemText(res::kIdcLanguageLabel, m_szTexts[i18n::kSlotLanguageLabel]);
    SetDlgItemText(res::kIdcRefresh, m_szTexts[i18n::kSlotRefresh]);
    SetDlgItemText(res::kIdcIpMatch, m_szTexts[i18n::kSlotIpMatch]);
    SetWindowText(m_szTexts[i18n::kSlotTitle]);
}

// Column headers are changed in place, and the list is then cleared and searched again so its rows
// are rebuilt.
void CTavlinDlg::ApplyLanguage() {
    ui::ListView list = List(res::kIdcCameraList);
    for (int i = 0; i < 4; ++i)
        list.SetColumnText(i, m_szTexts[kColumns[i].textSlot]);
    SetControlTexts();
    SearchAgain();
}

void CTavlinDlg::OnLanguageChange() {
    // The combo's new index must reach m_nLanguage before the texts load; it is stored last, to
    // the settings write path.
    UpdateData(true);
    LoadTexts(m_nLanguage);
    ApplyLanguage();
    i18n::StoreLanguageIndex(m_settingsPath, m_nLanguage);
}

CameraItem* CTavlinDlg::SelectedItem() const {
    if (!m_cameraList)
        return nullptr;
    // Null when there is no list or Item gives no item for the first selected row.
    return m_cameraList->Item(m_cameraList->FirstSelectedRow());
}

void CTavlinDlg::OnDblClkCameraList() {
    const CameraItem* item = SelectedItem();
    if (item == nullptr)
        return;
    // A record without a web page URL opens nothing.
    if (const std::optional<std::string> url = WebPageUrl(item->info))
        host::ShellOpen(*url);
}

void CTavlinDlg::OnRClickCameraList() {
    ui::PopupMenu menu = res::ContextMenu();
    for (std::size_t pos = 0; pos < std::size(kMenuItems); ++pos)
        menu.ModifyItem(pos, kMenuItems[pos].command, m_szTexts[kMenuItems[pos].textSlot]);
    if (SelectedItem() == nullptr) {
        // Position 0 is deleted twice: the first call removes Basic Information, and Network
        // Setting then moves into position 0.
        menu.DeleteItem(0);
        menu.DeleteItem(0);
    }
    int x = 0, y = 0;
    // The menu opens at the cursor position.
    ui::GetCursorPos(x, y);
    TrackPopupMenu(menu, x, y);
}

void CTavlinDlg::OnRefresh() {
    SearchAgain();
}

void CTavlinDlg::OnClearArpBuffer() {
    // The command's outcome is not checked.
    host::RunCommand("arp -d");
}

void CTavlinDlg::OnAbout() {
    CAboutDlg about(this);
    about.DoModal();
}

void CTavlinDlg::OnBasicInfo() {
    // Row -1 stands for no list; Item then gives no item and the command ends.
    const int row = m_cameraList ? m_cameraList->FirstSelectedRow() : -1;
    const CameraItem* item = m_cameraList ? m_cameraList->Item(row) : nullptr;
    if (item == nullptr)
        return;
    CBaseParamDlg dlg(this);
    dlg.m_nLanguage = m_nLanguage;
    // Discovery facts are kept per model row and may be null for an ONVIF row as well.
    const std::shared_ptr<const OnvifFacts> facts = m_cameraList->Model().Row(row).onvif;
    // Without discovery facts, even an ONVIF row shows its record's own version fields, cut to the
    // dialog's buffers.
    if (item->eProtocol != CameraProtocol::Onvif || !facts) {
        std::snprintf(dlg.m_szSysVersion, sizeof dlg.m_szSysVersion, "%s",
                      std::string(FieldText(item->info.szSysVersion)).c_str());
        std::snprintf(dlg.m_szAppVersion, sizeof dlg.m_szAppVersion, "%s",
                      std::string(FieldText(item->info.szAppVersion)).c_str());
        dlg.DoModal();
        return;
    }
    // An ONVIF camera: what discovery told shows at once; the device service's answer, read off this
    // thread, fills the lines in when it comes while the dialog is still open. A camera that refuses
    // or does not answer leaves discovery's lines, without any message.
    const OnvifBasicInfo known = BasicInfoOf(*facts);
    dlg.m_strSysVersion = known.sysLine;
    dlg.m_strAppVersion = known.appLine;
    // The device service is called only on the row's own plain dotted quad and port.
    if (const auto quad = net::ParseDottedQuad(FieldText(item->info.szIp))) {
        std::uint32_t address = 0;
        // The four address bytes are copied in the order they were parsed, as they lie in memory.
        std::memcpy(&address, quad->data(), 4);
        // Read and cleared on this thread only: the answer finds the dialog here while it is open.
        auto open = std::make_shared<CBaseParamDlg*>(&dlg);
        m_deviceInfo.Start(
            s_deviceInfoSource, onvif::DeviceServiceAt(address, HttpPort(item->info)),
            [this](std::function<void()> fn) { PostToUiThread(std::move(fn)); },
            [open, facts](const std::optional<onvif::DeviceInformation>& device) {
                // A nullopt result, a camera that refused or did not answer, leaves discovery's
                // lines in place.
                if (*open != nullptr && device) {
                    const OnvifBasicInfo told = BasicInfoOf(*facts, &*device);
                    (*open)->ShowVersions(told.sysLine, told.appLine);
                }
            });
        dlg.DoModal();
        *open = nullptr;
        return;
    }
    // Reached only when the address did not parse.
    dlg.DoModal();
}

bool CTavlinDlg::RefusedAsOnvif(const CameraItem& item) {
    if (item.eProtocol != CameraProtocol::Onvif)
        return false;
    // An ONVIF camera's settings change over HTTP (its web page, tavlin-scan set), never by broadcast.
    const std::string ip =
        host::ShownLocalText(FieldText(item.info.szIp)) + ":" + std::to_string(HttpPort(item.info));
    // The format's own length is counted, placeholder included, plus the address and a terminator,
    // so a format with one %s always fits the whole address.
    std::vector<char> text(std::strlen(i18n::OnvifSettingsText(m_nLanguage)) + ip.size() + 1);
    std::snprintf(text.data(), text.size(), i18n::OnvifSettingsText(m_nLanguage), ip.c_str());
    ui::MessageBox(this, text.data(), "Tavlin");
    return true;
}

void CTavlinDlg::OnNetworkSetting() {
    const int row = m_cameraList ? m_cameraList->FirstSelectedRow() : -1;
    const CameraItem* item = m_cameraList ? m_cameraList->Item(row) : nullptr;
    // No selected item, or an ONVIF camera after its message, ends the command here.
    if (item == nullptr || RefusedAsOnvif(*item))
        return;
    CNetCfgDlg dlg(this, this);
    // Any non-zero DHCP flag becomes 1.
    dlg.m_bDhcp = item->info.bDhcp != 0 ? 1 : 0;
    const struct {
        char* out;
        std::string_view text;
    } addresses[] = {{dlg.m_szIp, FieldText(item->info.szIp)},
                     {dlg.m_szMask, FieldText(item->info.szMask)},
                     {dlg.m_szGateway, FieldText(item->info.szGateway)},
                     {dlg.m_szDns, FieldText(item->info.szDns)}};
    for (const auto& a : addresses)
        std::snprintf(a.out, sizeof dlg.m_szIp, "%.*s", static_cast<int>(a.text.size()), a.text.data());
    dlg.m_strPort = std::to_string(HttpPort(item->info));
    // The row lets ApplyNetworkSettings find the item again once the dialog accepts.
    dlg.m_nRow = row;
    dlg.m_nLanguage = m_nLanguage;
    dlg.DoModal();
}

void CTavlinDlg::SendToCamera(const CameraItem& item) {
    // A change goes back by the protocol that found the camera, on the slot whose interface it answered.
    if (item.eProtocol == CameraProtocol::Dh) {
        if (m_pDhSearcher)
            m_pDhSearcher->SendSet(item.info, item.nSlot);
    } else if (item.eProtocol == CameraProtocol::Moi && m_pMoiSearcher) {
        m_pMoiSearcher->SendSetNetwork(item.info, item.nSlot);
    }
}

void CTavlinDlg::ApplyNetworkSettings(CameraInfo record, int row) {
    // A row that no longer has an item, as when the list was cleared meanwhile, drops the edited
    // record.
    CameraItem* item = m_cameraList ? m_cameraList->Item(row) : nullptr;
    if (item == nullptr)
        return;
    // Receivers never read listed items (they compare against the model's own set of addresses), so
    // the rewrite needs no lock.
    ApplyEditedFields(item->info, record);
    // SearchAgain sends the rewritten item before the list is cleared.
    SearchAgain(item);
}

void CTavlinDlg::OnIpMatch() {
    CameraItem* camera = SelectedItem();
    if (camera == nullptr || RefusedAsOnvif(*camera))
        return;

    // With no table the local network is the default; it is replaced only for a DH or MOI camera
    // whose searcher still exists.
    LocalNetwork local = LocalNetworkOf(nullptr, 0);
    if (camera->eProtocol == CameraProtocol::Dh && m_pDhSearcher)
        local =
            LocalNetworkOfSlot(m_pDhSearcher->m_addrTable.get(), m_pDhSearcher->m_rowIndex, camera->nSlot);
    else if (camera->eProtocol == CameraProtocol::Moi && m_pMoiSearcher)
        local =
            LocalNetworkOfSlot(m_pMoiSearcher->m_addrTable.get(), m_pMoiSearcher->m_rowIndex, camera->nSlot);
    // Kept in the public fields for readers outside this method.
    std::memcpy(m_localAddr, local.address.data(), 4);
    std::memcpy(m_localMask, local.netmask.data(), 4);

    // Rows and items change only on this thread: the scan of the rows, the rewrite and the send need
    // no lock, and no receiver waits meanwhile.
    TakenHostNumbers taken = TakenHostNumbersOf(m_cameraList->Model(), local);
    // Addresses that listed cameras hold count as taken, so a number already handed out is not
    // chosen again.
    m_handedOut.MarkTaken(taken);
    // A camera already in the subnet gets -1, so nothing is rewritten; ChooseHostNumber may give a
    // negative number as well.
    const int host = camera->bSubnetMatch != 0 ? -1 : ChooseHostNumber(taken, local);
    if (host >= 0) {
        RewriteForIpMatch(camera->info, local, host);
        m_handedOut.Remember(FieldText(camera->info.szIp));
    }
    // With no host number chosen, the list is searched again without sending anything.
    SearchAgain(host >= 0 ? camera : nullptr);
}
