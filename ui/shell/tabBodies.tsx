// The body component of each tab kind, handed to the workspace by the root (the
// only folder that imports the features). Kinds not listed show the workspace's
// placeholder body.

import type { TabBodies } from "../layout/TabBody";

export const tabBodies: TabBodies = {};
