// The keyboard's bindings: defaults, a new key saved, a key taken from another action swapped
// with it in one transaction, the keys with a fixed meaning refused.
#include "shell/key_bindings.hpp"

#include "platform/services/progress_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerbside {
namespace {

// Remembers each write and the transaction bounds around them.
class LoggingStore final : public ProgressStore {
public:
    std::int32_t get_int(std::string_view k) const override { return mem.get_int(k); }
    void set_int(std::string_view k, std::int32_t v) override {
        log.push_back(std::string(k) + "=" + std::to_string(v));
        mem.set_int(k, v);
    }
    std::string get_text(std::string_view k) const override { return mem.get_text(k); }
    void set_text(std::string_view k, std::string_view v) override {
        log.push_back(std::string(k) + "=" + std::string(v));
        mem.set_text(k, v);
    }
    bool holds_text(std::string_view k) const override { return mem.holds_text(k); }
    void begin_group() override { log.push_back("begin"); }
    void end_group() override { log.push_back("end"); }

    MemoryProgressStore mem;
    std::vector<std::string> log;
};

TEST(KeyBindings, DefaultsAreOneKeyAnActionAndNoneReserved) {
    MemoryProgressStore store;
    std::vector<std::string> seen;
    for (const KeyActionInfo& i : kKeyActions) {
        const std::string k = bound_key(store, i.action);
        EXPECT_EQ(k, i.default_key);
        EXPECT_FALSE(reserved_key(k)) << k;
        EXPECT_EQ(action_for_key(store, k), i.action) << k;
        for (const std::string& s : seen)
            EXPECT_NE(s, k) << "two actions on one key";
        seen.push_back(k);
    }
    EXPECT_FALSE(action_for_key(store, "F5").has_value());
}

TEST(KeyBindings, AKeyOfAnotherActionSwapsInOneTransaction) {
    LoggingStore store;
    // A free key: one write.
    ASSERT_TRUE(bind_key(store, KeyAction::Accelerate, "U"));
    EXPECT_EQ(store.log, (std::vector<std::string>{"begin", "Key.Accelerate=U", "end"}));
    EXPECT_EQ(action_for_key(store, "U"), KeyAction::Accelerate);
    EXPECT_FALSE(action_for_key(store, "W").has_value()) << "W is free now";

    // The engine's key for the horn: the engine takes the horn's H.
    store.log.clear();
    ASSERT_TRUE(bind_key(store, KeyAction::Horn, "I"));
    EXPECT_EQ(store.log, (std::vector<std::string>{"begin", "Key.Horn=I", "Key.Engine=H", "end"}));
    EXPECT_EQ(bound_key(store, KeyAction::Horn), "I");
    EXPECT_EQ(bound_key(store, KeyAction::Engine), "H");

    // Its own key again: nothing written.
    store.log.clear();
    EXPECT_TRUE(bind_key(store, KeyAction::Horn, "I"));
    EXPECT_TRUE(store.log.empty());

    reset_key_bindings(store);
    EXPECT_EQ(store.log.front(), "begin");
    EXPECT_EQ(store.log.back(), "end");
    for (const KeyActionInfo& i : kKeyActions)
        EXPECT_EQ(bound_key(store, i.action), i.default_key);
}

TEST(KeyBindings, KeysWithAFixedMeaningAreRefusedAndASavedOneIsIgnored) {
    LoggingStore store;
    for (const char* key : {"Escape", "Tab", "Return", "Keypad Enter", "Up", "Left", "F11", ""}) {
        EXPECT_FALSE(bind_key(store, KeyAction::Brake, key)) << key;
        EXPECT_FALSE(action_for_key(store, key).has_value()) << key;
    }
    EXPECT_TRUE(store.log.empty());
    // A hand-edited save that binds Escape reads as the default.
    store.mem.set_text("Key.Park", "Escape");
    EXPECT_EQ(bound_key(store, KeyAction::Park), "P");
}

} // namespace
} // namespace kerbside
