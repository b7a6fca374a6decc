// What a caller of the registry functions sees: keys, typed values and the query rules.
#include <cstring>
#include <sys/stat.h>
#include <string>

#include "tests/platform/registry/registry_fixture.h"

namespace quorvex::win::testing {
namespace {

using namespace std::string_literals;

constexpr const char* kSettingsKey = "software\\Brennic\\Quorvex";

// The test stores six binary bytes and then reads them into an 8-byte buffer pre-filled with dots,
// claiming a different buffer size each time. The dots left afterwards show exactly how many bytes
// the call wrote.
TEST_F(RegistryTest, QueryIntoFixedBufferFollowsWin32Rules) {
    HKEY k = Create(kSettingsKey);
    // Set takes a std::string, so "ABCDEF" stores exactly six bytes with no terminating zero.
    ASSERT_EQ(Set(k, "SIX", REG_BINARY, "ABCDEF"), ERROR_SUCCESS);

    // buffer_size is the size handed in through the size pointer. expect_size is what that pointer
    // must hold afterwards.
    struct Case {
        const char* name;
        DWORD buffer_size;
        LONG expect;
        DWORD expect_size;
        std::string expect_buffer;  // 8 bytes after the call, starting as "........"
    };
    // In every row expect_size is the stored length 6, whether or not the data fit. For example,
    // claiming 4 bytes gives ERROR_MORE_DATA with size set to 6 and no partial copy. Claiming 8
    // gives success with size 6, and the last two dots stay.
    const Case cases[] = {
        {"larger stored value fails, buffer untouched", 4, ERROR_MORE_DATA, 6, "........"},
        {"exact size", 6, ERROR_SUCCESS, 6, "ABCDEF.."},
        {"shorter stored value leaves the rest", 8, ERROR_SUCCESS, 6, "ABCDEF.."},
        {"zero-size buffer", 0, ERROR_MORE_DATA, 6, "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh buffer on each pass keeps one case from seeing bytes that an earlier case wrote.
        std::string buffer(8, '.');
        DWORD size = c.buffer_size;
        // 99 is only a marker. Checking type afterwards proves that REG_BINARY is reported even
        // when the call fails with ERROR_MORE_DATA.
        DWORD type = 99;
        EXPECT_EQ(RegQueryValueExA(k, "SIX", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                   &size),
                  c.expect);
        EXPECT_EQ(size, c.expect_size);
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(buffer, c.expect_buffer);
    }

    // Size and type only.
    DWORD size = 0, type = 0;
    // A null data pointer asks only for the length and type, so the call succeeds and fills in 6
    // and REG_BINARY.
    EXPECT_EQ(RegQueryValueExA(k, "SIX", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_BINARY);
    // A buffer without a size is refused.
    BYTE b[8];
    // The data pointer is given but the size pointer is null, so the call has no length to work
    // with and is rejected.
    EXPECT_EQ(RegQueryValueExA(k, "SIX", nullptr, nullptr, b, nullptr), ERROR_INVALID_PARAMETER);
}

// Each value is written with its type and then read back twice: once from the running process and
// once after the cache is dropped. The second pass proves the file keeps embedded zeros, empty
// data, mismatched lengths, unknown type numbers and names containing quotes, backslashes and
// control bytes.
TEST_F(RegistryTest, ValuesKeepTypeAndEveryByte) {
    // A 200-byte string value made of four 50-byte strings, as the callback number is stored.
    std::string four_strings(200, '\0');
    std::memcpy(&four_strings[0], "0049301234", 10);
    std::memcpy(&four_strings[50], "second", 6);
    std::memcpy(&four_strings[150], "fourth", 6);
    std::string all_bytes;
    // Each byte value from 0 to 255 appears once, in order.
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));

    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    // Literals holding zero bytes use the s suffix so that the whole array becomes the string.
    // Without it, "\x01\x00\x00\x00" would stop at the first zero and store one byte. The path
    // value is its 19 characters plus 241 zeros, 260 bytes in all. SHORT_DWORD stores two bytes
    // under REG_DWORD, which shows that the length is not checked against the type.
    const Case cases[] = {
        {"TELNUMBER", REG_SZ, four_strings},
        {"PATH_JPG", REG_SZ, "/home/op/pictures/\\" + std::string(241, '\0')},
        {"COMPORT", REG_NONE, "\x01\x00\x00\x00"s},
        {"BCS_SET", REG_BINARY, all_bytes},
        {"COUNT", REG_DWORD, "\x7b\x00\x00\x00"s},
        {"SHORT_DWORD", REG_DWORD, "\x7b\x00"s},
        {"EMPTY", REG_BINARY, ""},
        {"EXPAND", REG_EXPAND_SZ, "%HOME%\\x"s + '\0'},
        {"ODD_TYPE", 0x12345678, "\xff"s},
        {"quote\" back\\slash \x01 name", REG_SZ, "x"s},
    };
    HKEY k = Create(kSettingsKey);
    // ASSERT inside the loop stops at the first value that fails to store, and the message names
    // that value.
    for (const Case& c : cases) ASSERT_EQ(Set(k, c.name, c.type, c.bytes), ERROR_SUCCESS) << c.name;

    // Read back through this process and through a fresh one that only has the file.
    for (bool restarted : {false, true}) {
        // After the cache is dropped, every read has to come from the file.
        if (restarted) registry_testing::DropCacheForTesting();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (restarted ? " after restart" : ""));
            LONG rc = 0;
            DWORD type = 0;
            // Get hands back the stored bytes as a std::string, so the comparison covers length
            // and embedded zeros, not just a C string.
            EXPECT_EQ(Get(k, c.name, &rc, &type), c.bytes);
            EXPECT_EQ(rc, ERROR_SUCCESS);
            EXPECT_EQ(type, c.type);
        }
    }
}

// The key is created in mixed case, opened in capitals, and its value is overwritten through a
// lower-case name. All spellings must reach the same key and the same value, and the file keeps
// the first spellings.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
    // The second argument is the key's class, as ClassStringIsKeptFromCreation checks.
    HKEY k = Create("Software\\Brennic\\Quorvex", "Quorvex");
    ASSERT_EQ(Set(k, "DialNum1", REG_SZ, "123"), ERROR_SUCCESS);
    HKEY other = Open("SOFTWARE\\brennic\\QUORVEX");
    EXPECT_EQ(Get(other, "DIALNUM1"), "123");
    // A write under another spelling replaces the existing value rather than adding a second one,
    // so k then reads 456.
    ASSERT_EQ(Set(other, "dialnum1", REG_SZ, "456"), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "DialNum1"), "456");

    DWORD disposition = 0;
    HKEY again = nullptr;
    // The existing key is opened with a different class string. The disposition must report the
    // existing key, not a new one.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\BRENNIC\\quorvex", 0, "Other", 0,
                              KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    open_.push_back(again);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // The names as first created are what the file shows.
    std::string file = ReadFile(RootFile());
    // The key line shows the spelling from the first Create. The value line shows the first value
    // name but the latest data, in the sz: form with quotes.
    EXPECT_NE(file.find("[Software\\Brennic\\Quorvex]"), std::string::npos) << file;
    EXPECT_NE(file.find("\"DialNum1\"=sz:\"456\""), std::string::npos) << file;
}

// A null name and an empty name must address the same default value. Each one is used to write
// while the other reads, and then a delete through nullptr makes a read through "" miss.
TEST_F(RegistryTest, DefaultValueIsNamedByNullOrEmpty) {
    HKEY k = Create("CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32", nullptr,
                    HKEY_CLASSES_ROOT);
    // The terminating zero is part of the stored bytes, so Get returns it too.
    ASSERT_EQ(Set(k, nullptr, REG_SZ, "/usr/lib/help.so"s + '\0'), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, ""), "/usr/lib/help.so"s + '\0');
    ASSERT_EQ(Set(k, "", REG_SZ, "/other.so"s + '\0'), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, nullptr), "/other.so"s + '\0');
    EXPECT_EQ(RegDeleteValueA(k, nullptr), ERROR_SUCCESS);
    LONG rc = 0;
    // Only the result code matters here; the returned bytes are ignored.
    Get(k, "", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

// The lower-case delete removes the value stored as TVS, so a second delete under the original
// spelling finds nothing. The other value in the same key is left intact.
TEST_F(RegistryTest, DeleteValue) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "TVS", REG_BINARY, "lumpy"), ERROR_SUCCESS);
    ASSERT_EQ(Set(k, "BEEP", REG_BINARY, "\x01\0\0\0"s), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(k, "tvs"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(k, "TVS"), ERROR_FILE_NOT_FOUND);
    LONG rc = 0;
    Get(k, "TVS", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(k, "BEEP"), "\x01\0\0\0"s);
}

// The class is fixed when the key is first created. The second Create, with a different class,
// only opens the key. The cache is dropped before the checks, so each class string is read back
// from the file.
TEST_F(RegistryTest, ClassStringIsKeptFromCreation) {
    HKEY k = Create(kSettingsKey, "CCurentSet");
    Create(kSettingsKey, "Quorvex");  // opening an existing key does not change its class
    HKEY plain = Create("software\\Plain");
    registry_testing::DropCacheForTesting();

    char buf[32];
    DWORD size = sizeof buf;
    ASSERT_EQ(RegQueryKeyClassA(k, buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "CCurentSet");
    // The size returned is the class length without the terminating zero: 10 for CCurentSet.
    EXPECT_EQ(size, 10u);

    size = 10;  // no room for the terminating zero
    // With room for only 10 bytes, the 10 characters plus the zero do not fit. The call fails and
    // reports the length of 10 again.
    EXPECT_EQ(RegQueryKeyClassA(k, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);

    size = sizeof buf;
    ASSERT_EQ(RegQueryKeyClassA(plain, buf, &size), ERROR_SUCCESS);
    // A key created with a null class reads back as an empty string.
    EXPECT_STREQ(buf, "");
    // The parents created on the way have no class.
    HKEY parent = Open("software\\Brennic");
    size = sizeof buf;
    ASSERT_EQ(RegQueryKeyClassA(parent, buf, &size), ERROR_SUCCESS);
    // Parents created implicitly on the way to the key report a class length of 0.
    EXPECT_EQ(size, 0u);
}

// Opening a missing key fails and leaves no file behind. Creating the key then reports
// REG_CREATED_NEW_KEY, and later relative opens must reach that same key.
TEST_F(RegistryTest, OpenAndCreate) {
    Open("software\\Brennic\\Quorvex", ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(RootFile())) << "opening must not create anything";

    DWORD disposition = 0;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, "Quorvex", 0, KEY_ALL_ACCESS,
                              nullptr, &k, &disposition),
              ERROR_SUCCESS);
    open_.push_back(k);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

    // Relative opens, a trailing separator, and an empty sub key (the key itself).
    HKEY brennic = Open("software\\Brennic\\");
    HKEY quorvex = Open("Quorvex", ERROR_SUCCESS, brennic);
    // An empty sub key opens the key itself, so a value written through same is visible through k.
    HKEY same = Open("", ERROR_SUCCESS, quorvex);
    ASSERT_EQ(Set(same, "X", REG_BINARY, "1"), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "X"), "1");

    // The roots are separate.
    Open(kSettingsKey, ERROR_FILE_NOT_FOUND, HKEY_LOCAL_MACHINE);

    // Each malformed path is refused by both open and create. h starts as 1, so a failed open that
    // left it unchanged instead of clearing it to null would be caught.
    for (const char* bad : {"\\software", "software\\\\Brennic", "\\"}) {
        SCOPED_TRACE(bad);
        HKEY h = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, bad, 0, KEY_READ, &h), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  nullptr),
                  ERROR_INVALID_PARAMETER);
    }
    // A path made of one 256-character component is refused by create.
    std::string too_long(256, 'k');
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, too_long.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_INVALID_PARAMETER);
}

// RegDeleteKeyA only removes a leaf key. RegDeleteTreeA removes a key together with its subkeys
// and values, and with no sub key it empties the key but keeps it.
TEST_F(RegistryTest, DeleteKeyAndTree) {
    HKEY run = Create("Software\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, HKEY_LOCAL_MACHINE);
    ASSERT_EQ(Set(run, "Quorvex", REG_SZ, "/opt/quorvex/Quorview.exe /w"s + '\0'), ERROR_SUCCESS);

    HKEY windows = Open("Software\\Microsoft\\Windows", ERROR_SUCCESS, HKEY_LOCAL_MACHINE);
    // CurrentVersion still has Run under it, so it cannot be removed on its own.
    EXPECT_EQ(RegDeleteKeyA(windows, "CurrentVersion"), ERROR_ACCESS_DENIED) << "has a subkey";
    EXPECT_EQ(RegDeleteKeyA(windows, "Missing"), ERROR_FILE_NOT_FOUND);
    // A null sub key is invalid here, while an empty sub key on a root is refused as access
    // denied.
    EXPECT_EQ(RegDeleteKeyA(windows, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED) << "a root stays";
    // The path is matched without regard to case, and only the leaf Run goes; its parent still
    // opens afterwards.
    EXPECT_EQ(RegDeleteKeyA(windows, "CurrentVersion\\RUN"), ERROR_SUCCESS);
    Open("Software\\Microsoft\\Windows\\CurrentVersion", ERROR_SUCCESS, HKEY_LOCAL_MACHINE);

    // A whole tree goes at once.
    HKEY clsid = Create("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", nullptr,
                        HKEY_CLASSES_ROOT);
    ASSERT_EQ(Set(clsid, "ThreadingModel", REG_SZ, "Apartment"), ERROR_SUCCESS);
    Create("CLSID\\{22222222-2222-3333-4444-555555555555}", nullptr, HKEY_CLASSES_ROOT);
    // The whole subtree goes, with its values, while the sibling CLSID entry stays. A second
    // delete of the same path finds nothing.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}"),
              ERROR_SUCCESS);
    Open("CLSID\\{11111111-2222-3333-4444-555555555555}", ERROR_FILE_NOT_FOUND, HKEY_CLASSES_ROOT);
    Open("CLSID\\{22222222-2222-3333-4444-555555555555}", ERROR_SUCCESS, HKEY_CLASSES_ROOT);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}"),
              ERROR_FILE_NOT_FOUND);

    // Without a sub key the key is emptied but stays.
    HKEY clsid_root = Open("CLSID", ERROR_SUCCESS, HKEY_CLASSES_ROOT);
    ASSERT_EQ(Set(clsid_root, "v", REG_BINARY, "1"), ERROR_SUCCESS);
    // With a null sub key, every subkey and value under CLSID is removed, but CLSID itself still
    // opens afterwards.
    EXPECT_EQ(RegDeleteTreeA(clsid_root, nullptr), ERROR_SUCCESS);
    Open("CLSID\\{22222222-2222-3333-4444-555555555555}", ERROR_FILE_NOT_FOUND, HKEY_CLASSES_ROOT);
    LONG rc = 0;
    Get(clsid_root, "v", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    Open("CLSID", ERROR_SUCCESS, HKEY_CLASSES_ROOT);
}

// The whole tree is deleted while k is still open. Every later call through k must return
// ERROR_KEY_DELETED, and none of the writing calls may bring the path back, which the final Open
// checks.
TEST_F(RegistryTest, HandlesOfDeletedKeysFailCleanly) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "X", REG_BINARY, "1"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "software"), ERROR_SUCCESS);

    BYTE buf[4];
    DWORD size = sizeof buf;
    char cls[8];
    DWORD cls_size = sizeof cls;
    HKEY sub = nullptr;
    EXPECT_EQ(RegQueryValueExA(k, "X", nullptr, nullptr, buf, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(Set(k, "X", REG_BINARY, "2"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueA(k, "X"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryKeyClassA(k, cls, &cls_size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyExA(k, "", 0, KEY_READ, &sub), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyExA(k, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyA(k, "Sub"), ERROR_KEY_DELETED);
    // Nothing was brought back by the failed calls.
    Open("software", ERROR_FILE_NOT_FOUND);
}

// A closed handle and a null handle are both refused as invalid handles, while closing a root
// handle succeeds. The last two calls have valid handles but bad pointers: null data with a length
// of 3, and no place to return the new handle.
TEST_F(RegistryTest, ClosedAndUnknownHandlesAreRefused) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(k, "X", REG_BINARY, "1"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(nullptr, "X", REG_BINARY, "1"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "roots close as a no-op";
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "X", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// Writing the same type and bytes again must leave the file alone, which is checked by comparing
// its inode number before and after.
TEST_F(RegistryTest, UnchangedValueDoesNotRewriteTheFile) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "BEEP", REG_BINARY, "\0\0\0\0"s), ERROR_SUCCESS);
    struct stat st1 {}, st2 {};
    ASSERT_EQ(::stat(RootFile().c_str(), &st1), 0);
    ASSERT_EQ(Set(k, "BEEP", REG_BINARY, "\0\0\0\0"s), ERROR_SUCCESS);
    ASSERT_EQ(::stat(RootFile().c_str(), &st2), 0);
    EXPECT_EQ(st1.st_ino, st2.st_ino) << "every save renames a new file into place";
}

}  // namespace
}  // namespace quorvex::win::testing
