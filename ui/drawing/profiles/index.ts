// Session and range volume profiles: the computation, the overlay and the settings form.

export * from "./volumeProfile";
export * from "./overlayModel";
export * from "./formModel";
export { VolumeProfileOverlay, paintOverlay, type VolumeProfileOverlayProps } from "./VolumeProfileOverlay";
export { VolumeProfileSettingsForm, NumberField, type VolumeProfileSettingsFormProps } from "./VolumeProfileSettingsForm";
