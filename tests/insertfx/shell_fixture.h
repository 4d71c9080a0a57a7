// A module for the editor shell: an effect whose editor view is a generic effect
// editor, a plug-in object around it, and a resource pack serving the shell's
// fourteen pictures (with the background's size chosen per test) and both dial
// strips, counting the reads of each.
#pragma once
#include <windows.h>

#include <fstream>
#include <iterator>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "halyard/CInsertFX.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "insertfx/CFXEditorWrapper.h"
#include "insertfx/CFXGenericEditor.h"
#include "tests/support/test_support.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/VelumResources.h"

namespace shell_test {

inline std::map<std::string, std::vector<uint8_t>>& pictures() {
    static std::map<std::string, std::vector<uint8_t>> p;
    return p;
}
inline std::map<std::string, int>& reads() {
    static std::map<std::string, int> r;
    return r;
}

inline const uint8_t* pictureEntry(const char* name, uint32_t* size) {
    auto it = pictures().find(name);
    if (it == pictures().end()) return nullptr;
    ++reads()[name];
    *size = uint32_t(it->second.size());
    return it->second.data();
}
inline void keepEntry(const uint8_t*) {}

// For its life the resource pack is pictures(), each read counted in reads(); the
// earlier pack access comes back after.
class ServedPictures {
public:
    ServedPictures() : saved_(Velum::getResourcePackAccess()) {
        Velum::ResourcePackAccess access = saved_;
        access.get = pictureEntry;
        access.release = keepEntry;
        Velum::setResourcePackAccess(access);
        pictures().clear();
        reads().clear();
    }
    ~ServedPictures() { Velum::setResourcePackAccess(saved_); }
    ServedPictures(const ServedPictures&) = delete;
    ServedPictures& operator=(const ServedPictures&) = delete;

private:
    Velum::ResourcePackAccess saved_;
};

// Editors of two effect instances read each shared image once and hold it until the
// last of them goes, which empties its slot; a later editor reads it again.
template <class MakeEffect>
void expectImagesSharedUntilTheLastEditorGoes(MakeEffect makeEffect,
                                              std::initializer_list<std::pair<Velum::CBitmap**, const char*>> images) {
    auto first = makeEffect();
    auto second = makeEffect();
    Halyard::IEffectEditor* editor = first->createEditor();
    EXPECT_EQ(first->createEditor(), editor) << "the effect makes its editor once";
    second->createEditor();
    for (const auto& [slot, name] : images) {
        EXPECT_EQ(reads()[name], 1) << name;
        ASSERT_NE(*slot, nullptr) << name;
    }
    first.reset();
    for (const auto& [slot, name] : images) EXPECT_NE(*slot, nullptr) << "the second editor still holds " << name;
    second.reset();
    for (const auto& [slot, name] : images) EXPECT_EQ(*slot, nullptr) << name;
    auto third = makeEffect();
    third->createEditor();
    for (const auto& [slot, name] : images) {
        EXPECT_EQ(reads()[name], 2) << name;
        EXPECT_NE(*slot, nullptr) << name;
    }
}

// The editor in the frame at the given size, open as the shell leaves it; it keeps
// a reference of its own, as the frame releases its children.
inline void openEditorIn(Velum::CFrame* frame, Velum::CFXGenericEditor* editor, const Velum::CRect& size) {
    editor->setViewSize(size, false);
    frame->addView(editor);
    editor->remember();
    editor->editorOpened();
}

class ShellEffectEditor : public Velum::CFXGenericEditor {
public:
    explicit ShellEffectEditor(CInsertFX* effect) : CFXGenericEditor(effect) {}
    void idle() override { ++idles; }
    int32_t getAdditionalSysPageViewCount() override { return extraPageViews; }
    Velum::CView* createAdditionalSysPageView(int32_t index) override {
        // Every second index has no view.
        return index % 2 ? nullptr : new Velum::CView(Velum::CRect(10, 10, 20, 20));
    }
    int idles = 0;
    int32_t extraPageViews = 3;
};

class ShellEffect : public CInsertFX {
public:
    ~ShellEffect() override { releaseEditor(); }
    const char* getEffectName() override { return "QOR Shellfx"; }
    Halyard::IEffectEditor* makeEditor() override { return new ShellEffectEditor(this); }
    float* getModulationAmount(int32_t) override { return nullptr; }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t) override { return nullptr; }
};

inline std::vector<uint8_t> pngBytes(const std::filesystem::path& path, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 180);
    EXPECT_TRUE(qor_test::writePngBGRA(path, pixels.data(), width, height, width * 4));
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG of the given size written under dir and served by its name.
inline void servePicture(const std::filesystem::path& dir, const char* name, int width, int height) {
    pictures()[name] = pngBytes(dir / name, width, height);
}

// The view drawn alone into target's cleared canvas.
inline Velum::CDrawContext* drawAlone(Velum::CBitmap* target, Velum::CView* view) {
    Velum::CDrawContext* context = target->getDrawContext();
    context->clear();
    view->draw(context);
    return context;
}

// A child where the layout must put it, named for the failure message.
struct ChildRect {
    const char* what;
    Velum::CRect rect;
};

// The container holds exactly these children, in this order, each at its rect.
template <size_t N>
void expectChildRects(Velum::CViewContainer* container, const ChildRect (&expected)[N]) {
    ASSERT_EQ(container->getNbViews(), int64_t(N));
    for (size_t i = 0; i < N; ++i)
        EXPECT_EQ(container->getView(int64_t(i))->getViewSize(), expected[i].rect) << expected[i].what;
}

// Background: width x 340. The dial strip has 128 frames of 40 x 40, the gear two of 41 x 42.
class ShellTest : public qor_test::HomeTest {
protected:
    static constexpr int kHeight = 340;

    void SetUp() override {
        HomeTest::SetUp();
        saved_ = Velum::getResourcePackAccess();
        Velum::ResourcePackAccess access;
        access.get = pictureEntry;
        access.release = keepEntry;
        Velum::setResourcePackAccess(access);
        pictures().clear();
        reads().clear();
        setBackgroundWidth(700);
        auto add = [&](const char* name, int w, int h) { servePicture(home_.root(), name, w, h); };
        add("VU_Left.png", 55, 147);
        add("VU_Right.png", 55, 147);
        add("GainDialsFilmstrip.png", 40, 40 * 128);
        add("BypassButton.png", 107, 98);
        add("Zahnrad.png", 41, 84);
        add("LimiterButton.png", 107, 98);
        add("Syspage.png", 700, kHeight - 88);
        add("ArrowDownBig.png", 12, 12);
        add("ArrowLeftBig.png", 12, 12);
        add("ArrowRightBig.png", 12, 12);
        add("VU_Limiter_GR.png", 10, 46);
        add("ButtonUpdateCheck.png", 80, 40);
        add("ButtonSupport.png", 80, 40);
        add("NormalDial.png", 65, 4225);
        add("BigDial.png", 90, 900);
        host_ = qor_platform::createHostWindow(0, 0, 900, 500);
    }
    void TearDown() override {
        DestroyWindow(host_);
        Velum::setResourcePackAccess(saved_);
        HomeTest::TearDown();
    }
    void setBackgroundWidth(int width) {
        pictures()["Background.png"] = pngBytes(home_.root() / "Background.png", width, kHeight);
    }

    Velum::ResourcePackAccess saved_;
    Halyard::HalyardCallback callback_;
    HWND host_ = nullptr;
};

}  // namespace shell_test
