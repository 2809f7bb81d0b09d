// Session and range volume profiles: the computation, the overlay and the settings form.

export * from "./volumeProfile";
export * from "./overlayModel";
export { VolumeProfileOverlay, paintOverlay, type VolumeProfileOverlayProps } from "./VolumeProfileOverlay";
