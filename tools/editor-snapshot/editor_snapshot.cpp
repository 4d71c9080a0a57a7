// Opens a registered editor on a headless host window and writes what it shows as a PNG.
//   qor-editor-snapshot --list
//   qor-editor-snapshot <editor> <output.png> [<parameter ID>=<plain value> ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "velum/CVelumineEditor.h"
#include "velum/EditorSnapshot.h"
#include "kit_modules.h"
#include "snapshot_module.h"

int main(int argc, char** argv) {
    // Registration comes first because both --list and the creation by name below depend on the
    // registered names.
    Velum::registerSnapshotEditor("velum-test", &Velum::createSnapshotTestEditor);
    snapshot::registerShellEditor();
    snapshot::registerKitEditors();

    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const std::string& name : Velum::snapshotEditorNames()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s --list | %s <editor> <output.png> [ID=value ...]\n", argv[0], argv[0]);
        return 2;
    }
    snapshot::Settings settings;
    for (int i = 3; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        char* end = nullptr;
        const float value = eq ? std::strtof(eq + 1, &end) : 0.0f;
        // The order of the tests matters: without an '=' the end pointer is still null and must
        // not be read. "Mix=0.5" passes with the ID "Mix"; "=1" has no ID, "Mix=" has no number,
        // and "Mix=1x" leaves an "x" unread, so all three are refused.
        if (!eq || eq == argv[i] || end == eq + 1 || *end != 0) {
            std::fprintf(stderr, "qor-editor-snapshot: \"%s\" is not <parameter ID>=<value>\n", argv[i]);
            return 2;
        }
        settings.emplace_back(std::string(argv[i], size_t(eq - argv[i])), value);
    }
    // Must run before the editor is created, because openShell applies the stored settings while
    // it makes the shell.
    snapshot::setShellSettings(settings);
    // A module's editor draws with its pack, any other with the first module's.
    if (!snapshot::selectKitModule(argv[1])) snapshot::useFirstKitPack();
    // Releasing needs the name as well as the pointer, so the deleter carries it. The name points
    // into argv, which lasts as long as main runs.
    struct Release {
        const char* name;
        void operator()(Velum::CVelumineEditor* editor) const { Velum::releaseSnapshotEditor(name, editor); }
    };
    std::unique_ptr<Velum::CVelumineEditor, Release> editor(Velum::createSnapshotEditor(argv[1]), Release{argv[1]});
    if (!editor) {
        std::fprintf(stderr, "qor-editor-snapshot: no editor named \"%s\" (see --list) or an unknown parameter\n",
                     argv[1]);
        return 1;
    }
    std::string error;
    bool written = false;
    {
        // The inner block ends the snapshot before the editor is released. The callback reads the
        // editor through a reference, so the editor has to outlive it.
        Velum::EditorSnapshot snapshot(editor.get(), [&editor] { snapshot::playTone(editor.get()); });
        written = snapshot.writePng(argv[2], &error);
    }
    if (!written) {
        std::fprintf(stderr, "qor-editor-snapshot: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
