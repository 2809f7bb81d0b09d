// Session and range volume profiles: the computation, the overlay and the settings form.

export * from "./volumeProfile";
