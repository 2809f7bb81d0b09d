// Unit-test set-up (vite.config.ts): every test file runs with the tab rules installed,
// as the page does from its start.
import { installTabRules } from "../config/tabRules";
import { featureTabRules } from "./tabRules";

installTabRules(featureTabRules);
