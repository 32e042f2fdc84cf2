#pragma once

struct AppModelFactory;

// Fills the section-model makers that this build's standard factory lacks
// with models that never read or hold anything, so that the app starts while
// a section's own model is still missing; that section then shows its
// "no data" state. Makers already set are kept.
void fillMissingSectionModels(AppModelFactory& factory);
