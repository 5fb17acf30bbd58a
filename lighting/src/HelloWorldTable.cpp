// The scene layer with a table of the user's own: the table's maps in the table mixer, fitted to
// the window as the demo's playfield is, one slider per slider layer, and the keys and regions
// that fire its flashers named on standard error.
#include <cstdio>

#include "display/display_interface.h"
#include "display/target_platform.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLabelTTF.h"
#include "lighting/HelloWorld.h"
#include "lighting/SceneOrder.h"
#include "lighting/ScenePictures.h"
#include "lighting/SceneRules.h"
#include "lighting/TableLighting.h"
#include "lighting/TableMixer.h"
#include "lighting/TableRun.h"

using namespace cc;

namespace {

// The demo's slider turn (HelloWorldLighting.cpp); its pictures are in ScenePictures.h.
constexpr float SLIDER_ROTATION = -90.0f;
// The live reload's one-line notice, small, at the bottom of the window.
const char NOTICE_FONT[] = "Marker Felt";
constexpr float NOTICE_SIZE = 16.0f;
constexpr float NOTICE_MARGIN = 4.0f;

}  // namespace

void HelloWorld::buildTableScene() {
    const RUN_TABLE& run = *RunTable();
    std::vector<std::string> problems;
    table = TABLE_LIGHTING::Load(run, &problems);
    if (table == nullptr) {
        RefuseRunTable(problems);
        return;
    }
    std::fprintf(stderr, "%s\n", table->Summary().c_str());
    for (const std::string& line : table->FiringLines()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    fitToWindow(static_cast<int>(visible.width), static_cast<int>(visible.height));

    CCLabelTTF* notice = CCLabelTTF::create("", NOTICE_FONT, NOTICE_SIZE);
    if (notice != nullptr) {
        notice->setAnchorPoint(ccp(0.5f, 0.0f));
        notice->setPosition(ccp(visible.width * 0.5f, NOTICE_MARGIN));
        addChild(notice, CONTROLS_Z_ORDER);
        table->AttachNotice(notice);
    }

    placeTableSliders();
}

void HelloWorld::updateTable(float dt) {
    table->Update(dt);
    std::vector<CCControlSlider*> dropped;
    if (table->TakeLayoutChange(&dropped)) {
        for (CCControlSlider* slider : dropped) {
            removeChild(slider, true);
        }
        placeTableSliders();
    }
}

void HelloWorld::placeTableSliders() {
    // The sliders: the demo's pictures and scale, placed by the table rule.
    const std::vector<std::size_t> sliderLayers = table->SliderLayers();
    for (std::size_t layer : sliderLayers) {
        if (table->GetSlider(layer) != nullptr) {
            continue;
        }
        CCControlSlider* slider =
            CCControlSlider::create(SLIDER_TRACK_FILE, SLIDER_PROGRESS_FILE, SLIDER_THUMB_FILE);
        if (slider == nullptr) {
            continue;  // no slider pictures (the engine names them in its log): the level holds
        }
        slider->setAnchorPoint(ccp(0.0f, 0.5f));
        slider->setMinimumValue(0.0f);
        slider->setMaximumValue(1.0f);
        slider->setValue(table->GetSliderValue(layer));
        slider->setRotation(SLIDER_ROTATION);
        table->AttachSlider(layer, slider);
        slider->addTargetWithActionForControlEvents(
            table, cccontrol_selector(TABLE_LIGHTING::sliderValueChanged),
            CCControlEventValueChanged);
        addChild(slider, CONTROLS_Z_ORDER);
    }
    CCControlSlider* measured = nullptr;
    for (std::size_t layer : sliderLayers) {
        measured = measured != nullptr ? measured : table->GetSlider(layer);
    }
    if (measured == nullptr) {
        return;
    }
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    DISPLAY_INTERFACE* display = GetDisplay();
    const float contentScale = display->GetContentScale();
    const float trackLength = measured->getContentSize().width;
    const SLIDER_LAYOUT layout =
        SliderLayout(contentScale, display->GetVisibleWidth(), CurrentTargetPlatform(),
                     display->GetAspectRatio(), visible.height, trackLength);
    TABLE_MIXER* playfield = table->GetMixer();
    const float playfieldLeft = playfield->getPosition().x - playfield->getAnchorPoint().x *
                                                                 playfield->getContentSize().width *
                                                                 playfield->getScaleX();
    const std::vector<CCPoint> positions =
        TableSliderPositions(layout, sliderLayers.size(), contentScale, trackLength,
                             measured->getContentSize().height, playfieldLeft);
    for (std::size_t i = 0; i < sliderLayers.size(); ++i) {
        CCControlSlider* slider = table->GetSlider(sliderLayers[i]);
        if (slider != nullptr) {
            slider->setScale(layout.scale);
            slider->setPosition(positions[i].x, positions[i].y);
        }
    }
}
