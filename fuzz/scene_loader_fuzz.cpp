// Fuzz target: the scene loader with its templates, level files and lists file. An input is a
// scene file, optionally followed by more files, each after a line "=== PATH" where PATH is
// templates/NAME.json, levels/NAME.json or lists.json; the game's own pictures are there too.
// The game starts on a folder of those files, the scene being the first of its scene list.
// Whatever the files hold, that either builds a scene that then plays a few frames, or stops
// with a LoadError.
#include "fuzz_support.hpp"

#include "platform/physics/physics.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/json_text.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/audio_device.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/links.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/controls.hpp"
#include "platform/ui/ui.hpp"
#include "shell/game_registry.hpp"

#include <fstream>
#include <map>

namespace {

using namespace kerbside;
namespace fs = std::filesystem;

bool allowed_path(const std::string& p) {
    auto named = [&](const std::string& folder) {
        return p.size() > folder.size() + 5 && p.starts_with(folder) && p.ends_with(".json") &&
               plain_file_name(p.substr(folder.size(), p.size() - folder.size() - 5));
    };
    return p == "lists.json" || named("templates/") || named("levels/");
}

// The scene's text and the other files by path.
std::pair<std::string, std::map<std::string, std::string>> split(const std::string& input) {
    std::map<std::string, std::string> files;
    std::string scene;
    std::string* into = &scene;
    std::size_t pos = 0;
    while (pos < input.size()) {
        std::size_t end = input.find('\n', pos);
        std::string line = input.substr(pos, end == std::string::npos ? end : end - pos);
        pos = end == std::string::npos ? input.size() : end + 1;
        if (line.starts_with("=== ") && allowed_path(line.substr(4))) {
            into = &files[line.substr(4)];
            continue;
        }
        *into += line + "\n";
    }
    return {scene, files};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = fuzz::scratch_dir();
    fuzz::empty_dir(dir);
    auto [scene, files] = split(fuzz::as_text(data, size));
    std::error_code ec;
    fs::create_directories(dir / "templates", ec);
    fs::create_directories(dir / "levels", ec);
    fs::create_directories(dir / "scenes", ec);
    fs::create_directory_symlink(fs::path(KERBSIDE_FUZZ_ASSETS) / "pictures", dir / "pictures", ec);
    std::ofstream(dir / "scenes" / "scenes.json") << R"({ "scenes": ["Fuzz"] })";
    std::ofstream(dir / "scenes" / "Fuzz.json", std::ios::binary) << scene;
    for (auto& [path, text] : files)
        std::ofstream(dir / path, std::ios::binary) << text;

    game_registry().reset_run_wide();
    MemoryProgressStore store;
    BuiltInAds ads(0.0);
    RecordingAudioDevice audio;
    DiagnosticLog log;
    Links links;
    RecordingOpener opener;
    Services services{&store, &ads, &audio, &log, &links, &opener};
    Engine engine(game_registry(), services, dir);
    install_ui(engine);
    install_physics(engine);
    install_controls(engine);
    try {
        engine.start();
    } catch (const LoadError& e) {
        fuzz::tell(e.what());
        return 0;
    }
    // A scene that loads also starts: its behaviours wake and run a few frames.
    for (int i = 0; i < 3 && !engine.quit_requested(); ++i) {
        try {
            engine.frame(1.0 / 60);
        } catch (const LoadError& e) {
            // A scene change to a scene that is not in the folder.
            fuzz::tell(e.what());
            break;
        }
    }
    return 0;
}
