/*
 * Implements ControlSettings in three steps: the constructor fills the defaults, Load lays
 * whatever the registry key holds over them, and Save writes back four values. SettingsKey holds
 * one handle to the settings key for the length of a single Load or Save and closes it when it
 * goes out of scope. Load only opens the key, so a missing key leaves every default in place. Save
 * creates the key when it is absent.
 */
#include "control/link/component/control_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/debug/debug_output.h"
#include "platform/registry/registry.h"

namespace quorvex::control {
namespace {

using namespace quorvex::win;

// Block-skip mask per quality level, 6 bytes each.
constexpr std::array<uint8_t, 60> kDefaultBlockSkipMasks{
    0x00, 0x00, 0x00, 0xA8, 0x0A, 0xFC,  //
    0x00, 0x00, 0xA8, 0xAA, 0x8A, 0xFD,  //
    0x00, 0x00, 0xA8, 0xAA, 0xAA, 0xFD,  //
    0x80, 0xAA, 0xAA, 0xAA, 0xEA, 0xFD,  //
    0x80, 0xAA, 0xAA, 0xAA, 0xFA, 0xFD,  //
    0x80, 0xAA, 0xAA, 0xAA, 0xFE, 0xFD,  //
    0x80, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD,  //
    0x81, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD,  //
    0x83, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD,  //
    0xFF, 0xFF, 0xFF, 0xAB, 0xFF, 0xFF,
};

// Quality level per scale level (rows 0..3) and camera.
constexpr std::array<uint8_t, 24> kDefaultLevelMasks{
    0, 0, 0, 0, 0, 0, 6, 6, 6, 6, 6, 6, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1, 1,
};

// The buffer holds kPathJpgChars+1 bytes, and a failed getcwd gives "./". A '/' is added only when
// the text lacks one, so "/home/u" becomes "/home/u/" while "/" stays as it is.
std::string CurrentDirectoryWithSeparator() {
    char buffer[kPathJpgChars + 1] = {};
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "./";
    std::string dir = buffer;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

class SettingsKey {
public:
    // create picks RegCreateKeyExA, which Save uses, over RegOpenKeyExA, which Load uses. ok_
    // records whether key_ is valid, and callers check ok() before reading or writing.
    SettingsKey(bool create) {
        if (create) {
            ok_ = RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS;
        } else {
            ok_ = RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key_) == ERROR_SUCCESS;
        }
    }
    // Only a handle that was really opened is closed.
    ~SettingsKey() {
        if (ok_) RegCloseKey(key_);
    }
    // Copying is deleted so that one handle can never be closed twice.
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;
    bool ok() const { return ok_; }

    // Fills value only when the stored value has exactly its size.
    template <class T>
    void ReadFixed(const char* name, T* value) const {
        // *value changes only after a successful query that returns exactly sizeof(T) bytes. For
        // example, P_BL_SK_MASK_ARR is taken only when exactly 24 bytes are stored; otherwise the
        // default stays.
        BYTE buffer[sizeof(T)];
        DWORD size = sizeof buffer;
        DWORD type = 0;
        if (RegQueryValueExA(key_, name, nullptr, &type, buffer, &size) == ERROR_SUCCESS && size == sizeof buffer)
            std::memcpy(value, buffer, sizeof buffer);
    }
    // Texts up to max_chars characters; whatever follows the first zero is dropped.
    void ReadText(const char* name, size_t max_chars, std::string* text) const {
        // The buffer has room for max_chars characters plus a zero. The returned size is trimmed
        // to max_chars and the text is cut at its first zero, so a stored "abc\0" gives "abc".
        // When the query fails, *text keeps its old value.
        std::string buffer(max_chars + 1, '\0');
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD type = 0;
        if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
            ERROR_SUCCESS)
            return;
        buffer.resize(std::min<size_t>(size, max_chars));
        *text = buffer.substr(0, buffer.find('\0'));
    }
    // Each value is written as the four bytes of an int32_t, using the registry type the caller
    // passes (REG_BINARY or REG_NONE in Save).
    bool Write(const char* name, DWORD type, int32_t value) const {
        return RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
               ERROR_SUCCESS;
    }

private:
    HKEY key_ = nullptr;
    bool ok_ = false;
};

}  // namespace

// Both mask arrays come from the tables above. Only the first ten of the twenty image_quality
// entries come from kQualityByLevel; the rest stay zero.
ControlSettings::ControlSettings() {
    p_bl_sk_mask = kDefaultLevelMasks;
    bl_sk_mask = kDefaultBlockSkipMasks;
    std::copy(kQualityByLevel.begin(), kQualityByLevel.end(), image_quality.begin());
    path_jpg = CurrentDirectoryWithSeparator();
}

void ControlSettings::Load() {
    // The key is opened without being created, so when it is absent every field keeps its
    // constructor default.
    SettingsKey key(false);
    if (key.ok()) {
        key.ReadFixed("BCS_SET", &bcs_set);
        key.ReadFixed("IMAGE_QUALITY_ARR", &image_quality);
        key.ReadFixed("P_BL_SK_MASK_ARR", &p_bl_sk_mask);
        key.ReadFixed("BL_SK_MASK_ARR", &bl_sk_mask);
        key.ReadFixed("SCALE_LEVEL", &scale_level);
        key.ReadFixed("COMPORT", &com_port);
        key.ReadFixed("CAMERA_MOTION_ACTIVE", &camera_motion_active);
        key.ReadFixed("CAMERA_VIDEO_ACTIVE", &camera_video_active);
        key.ReadFixed("MOTION_THRESHOLD", &motion_threshold);
        key.ReadText("PATH_JPG", kPathJpgChars, &path_jpg);
        key.ReadFixed("SAVEAVIENABLE", &save_avi_enable);
        key.ReadFixed("SAVEJPGENABLE", &save_jpg_enable);
        key.ReadFixed("COMPORTSPEED", &com_port_speed);
        key.ReadFixed("UPDATE", &update);
        key.ReadFixed("PSW_CHECK", &psw_check);
        key.ReadText("TVS", kPasswordChars, &password);
        key.ReadFixed("SAVESNAPSHOTSINAVI", &save_snapshots_in_avi);
        key.ReadFixed("FMODEMCONNECT", &modem_connect);
    }
    // This runs after the reads, so the first ten stored qualities are always replaced by
    // kQualityByLevel, while entries 10 to 19 keep their loaded values.
    std::copy(kQualityByLevel.begin(), kQualityByLevel.end(), image_quality.begin());
}

bool ControlSettings::Save() const {
    SettingsKey key(true);
    if (!key.ok()) {
        debug::Output("Quorctl: cannot open the settings key for writing\n");
        return false;
    }
    // The call comes before `&& ok`, so each write is still attempted after an earlier one has
    // failed, and ok ends false if any of them failed.
    bool ok = key.Write("UPDATE", REG_BINARY, update);
    ok = key.Write("FMODEMCONNECT", REG_NONE, modem_connect) && ok;
    ok = key.Write("COMPORTSPEED", REG_NONE, com_port_speed) && ok;
    ok = key.Write("COMPORT", REG_NONE, com_port) && ok;
    if (!ok) debug::Output("Quorctl: the settings could not be written back\n");
    return ok;
}

}  // namespace quorvex::control
