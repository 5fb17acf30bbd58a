// The scene layer's lighting controls: the two upright sliders, the four light layers feeding the
// mixing node, the playfield fitted to the window, the per-frame lighting step and the flashers
// fired by thirds of the window width.
#include <cstdint>

#include "display/display_interface.h"
#include "display/target_platform.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCSet.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCTouch.h"
#include "lighting/HelloWorld.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"
#include "lighting/SceneOrder.h"
#include "lighting/ScenePictures.h"
#include "lighting/SceneRules.h"
#include "lighting/SliderGeometry.h"
#include "lighting/TableLighting.h"
#include "lighting/TableMixer.h"

using namespace cc;

namespace {

const char* const ENV_LIGHT_MAP = HDR_LIGHT_MAPS ? "env.exr" : "env.png";
const char* const GI_LIGHT_MAP = HDR_LIGHT_MAPS ? "gi.exr" : "gi.png";
const char* const FLASHER_1_LIGHT_MAP = HDR_LIGHT_MAPS ? "flasher_1.exr" : "flasher_1.png";
const char* const FLASHER_2_LIGHT_MAP = HDR_LIGHT_MAPS ? "flasher_2.exr" : "flasher_2.png";

constexpr float SLIDER_ROTATION = -90.0f;  // upright, minimum at the bottom

const char LIGHT_MAP_MESSAGE[] = "The light maps could not be loaded.";

}  // namespace

void HelloWorld::buildLightingScene() {
    // The maps started decoding beside the window; their textures are allocated now, while the
    // decodes go on and the slider pictures load, so that what is left below is mostly uploads.
    StepPrefetchedLightMaps();

    envSliderValue = INITIAL_SLIDER_VALUE;
    giSliderValue = INITIAL_SLIDER_VALUE;
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();

    // A missing slider picture leaves that slider out (the engine names the picture in its log);
    // the lighting works on at the start levels.
    envSlider = CCControlSlider::create(SLIDER_TRACK_FILE, SLIDER_PROGRESS_FILE, SLIDER_THUMB_FILE);
    giSlider = CCControlSlider::create(SLIDER_TRACK_FILE, SLIDER_PROGRESS_FILE, SLIDER_THUMB_FILE);

    // Both sliders come from the same pictures: either one gives the track length.
    CCControlSlider* measured = envSlider != nullptr ? envSlider : giSlider;
    const float trackLength = measured != nullptr ? measured->getContentSize().width : 0.0f;
    DISPLAY_INTERFACE* display = GetDisplay();
    const SLIDER_LAYOUT layout = SliderLayout(
        display->GetContentScale(), display->GetVisibleWidth(), CurrentTargetPlatform(),
        display->GetAspectRatio(), visible.height, trackLength);

    CCControlSlider* const sliders[2] = {envSlider, giSlider};
    const float values[2] = {envSliderValue, giSliderValue};
    const CCPoint positions[2] = {layout.envPosition, layout.giPosition};
    for (int i = 0; i < 2; ++i) {
        CCControlSlider* slider = sliders[i];
        if (slider == nullptr) {
            continue;
        }
        slider->setAnchorPoint(ccp(0.0f, 0.5f));
        slider->setMinimumValue(0.0f);
        slider->setMaximumValue(1.0f);
        slider->addTargetWithActionForControlEvents(
            this, cccontrol_selector(HelloWorld::sliderValueChanged), CCControlEventValueChanged);
        slider->setScale(layout.scale);
        slider->setValue(values[i]);
        slider->setRotation(SLIDER_ROTATION);
        slider->setPosition(positions[i].x, positions[i].y);
    }

    // The mixing node and the lighting step rely on all four textures: when one map cannot be
    // loaded, no lighting is made at all and a message stands in its place.
    struct LightMapSlot {
        LIGHT_LAYER** layer;
        const char* file;
    };
    FinishPrefetchedLightMaps();
    const LightMapSlot lightMaps[4] = {
        {&envLayer, ENV_LIGHT_MAP},
        {&giLayer, GI_LIGHT_MAP},
        {&flasher1Layer, FLASHER_1_LIGHT_MAP},
        {&flasher2Layer, FLASHER_2_LIGHT_MAP},
    };
    for (const LightMapSlot& slot : lightMaps) {
        *slot.layer = new LIGHT_LAYER(slot.file);
        if ((*slot.layer)->GetTexture() == nullptr) {
            CCLog("Light map \"%s\" could not be loaded", slot.file);
            for (const LightMapSlot& made : lightMaps) {
                delete *made.layer;
                *made.layer = nullptr;
            }
            DropPrefetchedLightMaps();  // the maps after the broken one are not wanted either
            // Sliders without lighting would move nothing: they are dropped too (never added,
            // so the autorelease pool frees them).
            envSlider = nullptr;
            giSlider = nullptr;
            showMessageLabel(LIGHT_MAP_MESSAGE, ccp(0.5f, 0.5f));
            return;
        }
    }

    flasher1Layer->MakeFlasher();
    flasher2Layer->MakeFlasher();

    mixer = new MIXER_SPRITE(envLayer->GetTexture());
    mixer->AddTexture(giLayer->GetTexture());
    mixer->AddTexture(flasher1Layer->GetTexture());
    mixer->AddTexture(flasher2Layer->GetTexture());

    fitToWindow(static_cast<int>(visible.width), static_cast<int>(visible.height));

    if (envSlider != nullptr) {
        addChild(envSlider, CONTROLS_Z_ORDER);
    }
    if (giSlider != nullptr) {
        addChild(giSlider, CONTROLS_Z_ORDER);
    }
}

void HelloWorld::fitToWindow(int width, int height) {
    // The demo's mixer, or a table's.
    TABLE_MIXER* tableMixer = table != nullptr ? table->GetMixer() : nullptr;
    CCNode* playfield = mixer != nullptr ? static_cast<CCNode*>(mixer) : tableMixer;
    const CCSize playfieldSize = playfield != nullptr ? playfield->getContentSize() : CCSize();
    const CCPoint anchor = playfield != nullptr ? playfield->getAnchorPoint() : CCPoint();
    const PLAYFIELD_FIT fit = PlayfieldFit(visibleSize, width, height, playfieldSize, anchor);
    setPosition(fit.layerPosition);
    if (playfield == nullptr) {
        return;
    }
    if (fit.smooth) {
        mixer != nullptr ? mixer->EnableSmoothScaling() : tableMixer->EnableSmoothScaling();
        CCLog("Smooth scaling");
    } else {
        mixer != nullptr ? mixer->DisableSmoothScaling() : tableMixer->DisableSmoothScaling();
        CCLog("No smooth scaling");
    }
    CCLog("%dx%d (%f): Scale %f\n", width, height, static_cast<double>(playfieldSize.height),
          static_cast<double>(fit.scale));
    playfield->setScale(fit.scale);
    playfield->setPosition(fit.playfieldPosition);
}

void HelloWorld::sliderValueChanged(CCObject* sender, CCControlEvent event) {
    (void)event;
    if (sender == envSlider) {
        envSliderValue = envSlider->getValue();
    } else if (sender == giSlider) {
        giSliderValue = giSlider->getValue();
    }
}

void HelloWorld::updateLighting(float dt) {
    envLayer->SetLevel(SliderLevel(envSliderValue));
    giLayer->SetLevel(SliderLevel(giSliderValue));

    envLayer->Update(dt);
    giLayer->Update(dt);
    flasher1Layer->Update(dt);
    flasher2Layer->Update(dt);

    const MIXER_INTENSITIES intensities = MixerIntensities(
        envLayer->level, giLayer->level, flasher1Layer->level, flasher2Layer->level);
    mixer->SetIntensity(envLayer->GetTexture(), intensities.env);
    mixer->SetIntensity(giLayer->GetTexture(), intensities.gi);
    mixer->SetIntensity(flasher1Layer->GetTexture(), intensities.flasher1);
    mixer->SetIntensity(flasher2Layer->GetTexture(), intensities.flasher2);
}

void HelloWorld::ccTouchesBegan(CCSet* touches, CCEvent* event) {
    (void)event;
    if (touches == nullptr) {
        return;
    }
    for (CCObject* object : *touches) {
        if (object == nullptr) {
            break;
        }
        const CCTouch* touch = static_cast<CCTouch*>(object);
        const float x = touch->getLocationInView().x;
        const float width = CCDirector::sharedDirector()->getVisibleSize().width;
        if (table != nullptr) {
            table->Press(x, width);
            continue;
        }
        if (flasher1Layer == nullptr || flasher2Layer == nullptr) {
            continue;
        }
        const FLASHER_CHOICE fired = FlashersForPress(x, width);
        if (fired.first) {
            flasher1Layer->SwitchOn();
        }
        if (fired.second) {
            flasher2Layer->SwitchOn();
        }
    }
}
