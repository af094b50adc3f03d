#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DeviceInfoFetch.h"
#include "cameras/CameraList.h"
#include "config/HandedOutAddresses.h"
#include "config/NetCfgOwner.h"
#include "i18n/MainTexts.h"
#include "platform/ui/Dialog.h"
#include "recvhelper/PacketSockets.h"
#include "search/BurstSender.h"

class CDhSearcher;
class CMoiSearcher;
class COnvifSearcher;
struct OnvifCamera;

// The camera list window. Owns the two searchers from initialisation to close, the camera list and
// its lock, the language and the text table, and routes every command.
class CTavlinDlg : public ui::Dialog, public NetCfgOwner {
  public:
    // exeDir: the directory taken as the executable's, where sys.ini is looked for first.
    explicit CTavlinDlg(std::string exeDir = {});
    ~CTavlinDlg() override;

    // Reply handlers installed in the searchers; they run on receiver threads with the dialog as context.
    static int OnDhSearchReply(std::uint32_t code, std::int32_t length, const std::uint8_t* payload,
                               void* context, std::int32_t slot);
    static int OnMoiSearchReply(std::uint32_t code, std::int32_t length, const std::uint8_t* payload,
                                void* context, std::int32_t slot);

    // Any thread: hands a decoded reply to the list; the row appears on the UI thread.
    static void OnOnvifSearchReply(const OnvifCamera& camera, void* context, int slot);
    void AddCamera(const CameraInfo& info, int slot, CameraProtocol protocol);
    void ClearCameraList();

    void LoadTexts(int language);
    void ApplyLanguage();
    void ApplyNetworkSettings(CameraInfo record, int row) override;

    // Commands.
    void OnDblClkCameraList();
    void OnRClickCameraList();
    void OnRefresh();
    void OnClearArpBuffer();
    void OnAbout();
    void OnBasicInfo();
    void OnNetworkSetting();
    void OnLanguageChange();
    void OnIpMatch();

    // Where the searchers' packet path comes from: the receive helper's relay (or packet sockets the
    // program opens itself with CAP_NET_RAW). Tests replace it; returns the previous one.
    using PacketSocketOpener = recvhelper::PacketSourceOpener;
    static PacketSocketOpener SetPacketSocketOpener(PacketSocketOpener opener);
    // Where Basic Information reads an ONVIF camera's device information (off the UI thread). Tests
    // replace it; returns the previous one.
    static DeviceInfoFetch::Source SetDeviceInfoSource(DeviceInfoFetch::Source source);

    CameraList* Cameras() { return m_cameraList.get(); }
    CDhSearcher* DhSearcher() { return m_pDhSearcher.get(); }
    CMoiSearcher* MoiSearcher() { return m_pMoiSearcher.get(); }
    COnvifSearcher* OnvifSearcher() { return m_pOnvifSearcher.get(); }
    // True while the search bursts of the last search are still being sent.
    bool Searching() const { return m_bursts.Sending(); }
    // Where a language change is stored.
    const std::string& SettingsPath() const { return m_settingsPath; }
    int Language() const { return m_nLanguage; }
    const char* Text(int slot) const { return m_szTexts[slot]; }

    std::uint8_t m_localAddr[4] = {};
    std::uint8_t m_localMask[4] = {};

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnSysCommand(unsigned command) override;
    void OnClose() override;
    void OnCancel() override;

  private:
    void SetControlTexts();
    // Clears the list and searches again; a changed camera's record is sent first.
    void SearchAgain(const CameraItem* changed = nullptr);
    void SendToCamera(const CameraItem& item);
    void StopSearchers();
    void WarnAboutDroppedReplies();
    CameraItem* SelectedItem() const;
    // For an ONVIF camera: tells the user where its settings change, and true.
    bool RefusedAsOnvif(const CameraItem& item);

    static PacketSocketOpener s_packetSocketOpener;
    static DeviceInfoFetch::Source s_deviceInfoSource;
    std::string m_exeDir;
    std::unique_ptr<CDhSearcher> m_pDhSearcher;
    std::unique_ptr<CMoiSearcher> m_pMoiSearcher;
    std::unique_ptr<COnvifSearcher> m_pOnvifSearcher;
    std::unique_ptr<CameraList> m_cameraList;
    int m_nLanguage = 0;
    char m_szTexts[i18n::kTextSlots][i18n::kTextSlotSize] = {};
    std::string m_settingsPath;
    std::string m_strLanguageLabel;
    HandedOutAddresses m_handedOut;
    // Sends the bursts off the UI thread. Declared after the searchers, so that it ends before them
    // on every way out (StopSearchers cancels it first as well).
    BurstSender m_bursts;
    // Device information reads of Basic Information; their results come back through this window.
    DeviceInfoFetch m_deviceInfo;
};
